/*
 * FakeHost builds a clap_host_t whose host_data points back at the object. Its callbacks are
 * captureless lambdas, so each one finds that object through Self and bumps a counter or appends
 * to a vector that the tests read afterwards. GetExtension hands out an extension table only while
 * its mOffer flag is set, and it reads the flags each time the plug-in asks, so a test must set
 * them before the plug-in queries. InputEvents, OutputEvents and the two memory streams use the
 * same pattern: a C callback table whose ctx holds this. Copying or moving one of them would leave
 * ctx pointing at the old object, which is why copying is deleted for the host and both event
 * lists. TestPlug is an iplug::Plugin with six parameters and up to seventeen presets; it records
 * each hook call it receives for the tests to check.
 */
#pragma once
// A scripted CLAP host for the wrapper tests: records what the plug-in asks
// of it (flush requests, rescans, timers, fds, resize requests, preset-load
// notices) and offers each extension only when the test switches it on.
// Also event lists, memory streams and a small gain plug-in.

#include "clap/clap.h"
#include "iplug/IPlug.h"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace testhost
{

// Copying is deleted further down because mHost.host_data holds this, and every host callback
// reaches its state only through that pointer.
struct FakeHost
{
  // Which extensions the host offers.
  bool mOfferParams = true;
  bool mOfferTimer = true;
  bool mOfferFd = true;
  bool mOfferGui = true;
  // Off by default, unlike the other extensions, so a test that wants the host's thread answer
  // must switch it on before init.
  bool mOfferThreadCheck = false;
  bool mOfferPresetLoad = true;
  bool mOfferLog = true;
  bool mMainThreadAnswer = true; // what thread-check says

  // These two counters are atomic, unlike the others, so the callbacks may bump them from a thread
  // other than the test's.
  std::atomic<int> mFlushRequests{0};
  std::atomic<int> mCallbackRequests{0};
  int mRescans = 0;
  uint32_t mLastRescanFlags = 0;
  std::vector<clap_id> mTimers;   // registered, not yet unregistered
  // Each registration takes the current value and then increments it, so ids run 7, 8, 9 and so
  // on. An unregistered id is never handed out again.
  clap_id mNextTimerId = 7;
  // Pairs of fd and flags, in registration order. A second registration of the same fd adds a
  // second entry, and unregister_fd removes only the first match.
  std::vector<std::pair<int, uint32_t>> mFds;
  // Width and height of each request_resize call, in the order the calls arrived.
  std::vector<std::pair<uint32_t, uint32_t>> mResizeRequests;
  // Only the key of each preset-load notice is kept; a null key is stored as "(null)" so it can
  // still be compared as a string.
  std::vector<std::string> mPresetsLoaded;
  std::vector<std::string> mLogs;
  std::vector<bool> mGuiClosed; // gui closed calls, was_destroyed of each

  // GetExtension returns the addresses of these tables, so those pointers stay valid only as long
  // as this FakeHost lives.
  clap_host_t mHost;
  clap_host_params_t mParams;
  clap_host_timer_support_t mTimer;
  clap_host_posix_fd_support_t mFd;
  clap_host_gui_t mGui;
  clap_host_thread_check_t mThreadCheck;
  clap_host_preset_load_t mPresetLoad;
  clap_host_log_t mLog;

  FakeHost()
  {
    // Only mHost is zeroed. Every field of the extension tables below is assigned explicitly
    // instead.
    std::memset(&mHost, 0, sizeof(mHost));
    mHost.clap_version = CLAP_VERSION;
    mHost.host_data = this;
    mHost.name = "test host";
    mHost.vendor = "";
    mHost.url = "";
    mHost.version = "1";
    // The callbacks below are captureless lambdas, so they convert to plain function pointers.
    // Because they capture nothing, they reach the host object only through Self(h).
    mHost.get_extension = GetExtension;
    // Restart and process requests are accepted but not counted.
    mHost.request_restart = [](const clap_host_t*) {};
    mHost.request_process = [](const clap_host_t*) {};
    mHost.request_callback = [](const clap_host_t* h) { Self(h).mCallbackRequests++; };
    // Every rescan is counted, but only the flags of the most recent one are kept.
    mParams.rescan = [](const clap_host_t* h, clap_param_rescan_flags f) {
      Self(h).mRescans++;
      Self(h).mLastRescanFlags = f;
    };
    mParams.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
    mParams.request_flush = [](const clap_host_t* h) { Self(h).mFlushRequests++; };
    // The requested period is ignored and registration always succeeds.
    mTimer.register_timer = [](const clap_host_t* h, uint32_t, clap_id* id) {
      *id = Self(h).mNextTimerId++;
      Self(h).mTimers.push_back(*id);
      return true;
    };
    // Removes the first entry matching id and reports true. An id that was never registered, or
    // was already removed, leaves the list unchanged and returns false.
    mTimer.unregister_timer = [](const clap_host_t* h, clap_id id) {
      auto& t = Self(h).mTimers;
      for (auto it = t.begin(); it != t.end(); ++it)
      {
        if (*it == id)
        {
          t.erase(it);
          return true;
        }
      }
      return false;
    };
    // Always succeeds and never checks for a duplicate fd.
    mFd.register_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t f) {
      Self(h).mFds.emplace_back(fd, f);
      return true;
    };
    // Accepted without any effect, so mFds keeps the flags given at registration.
    mFd.modify_fd = [](const clap_host_t*, int, clap_posix_fd_flags_t) { return true; };
    mFd.unregister_fd = [](const clap_host_t* h, int fd) {
      auto& v = Self(h).mFds;
      for (auto it = v.begin(); it != v.end(); ++it)
      {
        if (it->first == fd)
        {
          v.erase(it);
          return true;
        }
      }
      return false;
    };
    mGui.resize_hints_changed = [](const clap_host_t*) {};
    // Every resize request is granted and recorded.
    mGui.request_resize = [](const clap_host_t* h, uint32_t w, uint32_t hh) {
      Self(h).mResizeRequests.emplace_back(w, hh);
      return true;
    };
    mGui.request_show = [](const clap_host_t*) { return true; };
    mGui.request_hide = [](const clap_host_t*) { return true; };
    // Records one entry per call: true when the plug-in reports that the GUI was destroyed.
    mGui.closed = [](const clap_host_t* h, bool wasDestroyed) {
      Self(h).mGuiClosed.push_back(wasDestroyed);
    };
    // is_audio_thread returns the negation, so the check never calls a thread both main and audio.
    mThreadCheck.is_main_thread = [](const clap_host_t* h) { return Self(h).mMainThreadAnswer; };
    mThreadCheck.is_audio_thread = [](const clap_host_t* h) { return !Self(h).mMainThreadAnswer; };
    mPresetLoad.on_error = [](const clap_host_t*, uint32_t, const char*, const char*, int32_t,
                              const char*) {};
    // Only the key is kept; the location kind and location are dropped.
    mPresetLoad.loaded = [](const clap_host_t* h, uint32_t, const char*, const char* key) {
      Self(h).mPresetsLoaded.push_back(key ? key : "(null)");
    };
    mLog.log = [](const clap_host_t* h, clap_log_severity, const char* msg) {
      Self(h).mLogs.push_back(msg ? msg : "");
    };
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // Casts host_data without any check, so this is valid only for the clap_host_t that the
  // constructor filled.
  static FakeHost& Self(const clap_host_t* h) { return *static_cast<FakeHost*>(h->host_data); }

  // A null id, an unknown id, or a known id whose flag is off all return nullptr. For example,
  // with mOfferTimer false a request for CLAP_EXT_TIMER_SUPPORT gets nullptr.
  static const void* CLAP_ABI GetExtension(const clap_host_t* h, const char* id)
  {
    FakeHost& s = Self(h);
    if (!id)
      return nullptr;
    if (s.mOfferParams && !std::strcmp(id, CLAP_EXT_PARAMS))
      return &s.mParams;
    if (s.mOfferTimer && !std::strcmp(id, CLAP_EXT_TIMER_SUPPORT))
      return &s.mTimer;
    if (s.mOfferFd && !std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT))
      return &s.mFd;
    if (s.mOfferGui && !std::strcmp(id, CLAP_EXT_GUI))
      return &s.mGui;
    if (s.mOfferThreadCheck && !std::strcmp(id, CLAP_EXT_THREAD_CHECK))
      return &s.mThreadCheck;
    if (s.mOfferPresetLoad && !std::strcmp(id, CLAP_EXT_PRESET_LOAD))
      return &s.mPresetLoad;
    if (s.mOfferLog && !std::strcmp(id, CLAP_EXT_LOG))
      return &s.mLog;
    return nullptr;
  }
};

// Input events from a fixed list of parameter values (capacity reserved up front).
struct InputEvents
{
  // Capacity is reserved so that up to 64 events can be added without moving the vector, which
  // would invalidate the header pointers that get has already returned.
  std::vector<clap_event_param_value_t> mEvents;
  clap_input_events_t mList;

  InputEvents()
  {
    mEvents.reserve(64);
    mList.ctx = this;
    mList.size = [](const clap_input_events_t* l) {
      return static_cast<uint32_t>(static_cast<InputEvents*>(l->ctx)->mEvents.size());
    };
    mList.get = [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
      auto* self = static_cast<InputEvents*>(l->ctx);
      // An index past the end returns nullptr instead of reading outside the vector.
      return i < self->mEvents.size() ? &self->mEvents[i].header : nullptr;
    };
  }
  InputEvents(const InputEvents&) = delete;
  InputEvents& operator=(const InputEvents&) = delete;

  // Builds a core-space parameter value event with note id, port, channel and key all -1. Tests
  // may then edit mEvents.back() to corrupt one field.
  void AddParamValue(uint32_t time, clap_id id, double value)
  {
    clap_event_param_value_t ev;
    std::memset(&ev, 0, sizeof(ev));
    ev.header.size = sizeof(ev);
    ev.header.time = time;
    ev.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    ev.header.type = CLAP_EVENT_PARAM_VALUE;
    ev.param_id = id;
    // The wildcard fields start at -1 here because memset above left them at 0.
    ev.note_id = -1;
    ev.port_index = -1;
    ev.channel = -1;
    ev.key = -1;
    ev.value = value;
    mEvents.push_back(ev);
  }
};

// Output events captured into a fixed array (no allocation while pushing).
struct OutputEvents
{
  // Keeps only the type, the parameter id and the value. Events that are neither value nor gesture
  // events keep id 0 and value 0.0.
  struct Captured
  {
    uint16_t type;
    clap_id paramId;
    double value;
  };
  // A fixed array, so pushing an event never allocates, even inside an allocation-counting scope.
  Captured mEvents[256];
  int mCount = 0;
  // A test lowers this limit to make try_push refuse early. With mLimit 2, a begin, value, end
  // sequence keeps the first two events and refuses the end.
  int mLimit = 256; // the list refuses events beyond this many
  clap_output_events_t mList;

  OutputEvents()
  {
    mList.ctx = this;
    mList.try_push = [](const clap_output_events_t* l, const clap_event_header_t* ev) {
      auto* self = static_cast<OutputEvents*>(l->ctx);
      // The second check protects the array bounds even if a test raises mLimit above 256.
      if (self->mCount >= self->mLimit || self->mCount >= 256)
        return false;
      Captured c{ev->type, 0, 0.0};
      if (ev->type == CLAP_EVENT_PARAM_VALUE)
      {
        // The cast trusts the type field alone; header.size is not checked here.
        const auto* pv = reinterpret_cast<const clap_event_param_value_t*>(ev);
        c.paramId = pv->param_id;
        c.value = pv->value;
      }
      else if (ev->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || ev->type == CLAP_EVENT_PARAM_GESTURE_END)
        c.paramId = reinterpret_cast<const clap_event_param_gesture_t*>(ev)->param_id;
      self->mEvents[self->mCount++] = c;
      return true;
    };
  }
  OutputEvents(const OutputEvents&) = delete;
  OutputEvents& operator=(const OutputEvents&) = delete;
};

// write appends every byte it is given and reports the full size, so it never produces a short
// write.
struct MemoryOStream
{
  std::vector<uint8_t> mData;
  clap_ostream_t mStream;
  MemoryOStream()
  {
    mStream.ctx = this;
    mStream.write = [](const clap_ostream_t* s, const void* buf, uint64_t size) -> int64_t {
      auto* self = static_cast<MemoryOStream*>(s->ctx);
      const uint8_t* b = static_cast<const uint8_t*>(buf);
      self->mData.insert(self->mData.end(), b, b + size);
      return static_cast<int64_t>(size);
    };
  }
};

// Delivers at most mChunk bytes per read.
struct MemoryIStream
{
  // Holds the bytes to serve; mPos marks how many have been delivered so far.
  std::vector<uint8_t> mData;
  size_t mPos = 0;
  // Defaults to 1 << 20, which is 1048576 bytes per read.
  size_t mChunk;
  clap_istream_t mStream;
  explicit MemoryIStream(std::vector<uint8_t> data, size_t chunk = 1 << 20)
  : mData(std::move(data)), mChunk(chunk)
  {
    mStream.ctx = this;
    mStream.read = [](const clap_istream_t* s, void* buf, uint64_t size) -> int64_t {
      auto* self = static_cast<MemoryIStream*>(s->ctx);
      // Serves the smallest of the request, the chunk size and the bytes left. For example, with 2
      // bytes left, a request of 8 and a chunk of 3, it serves 2; at the end it returns 0.
      size_t n = std::min<size_t>({static_cast<size_t>(size), self->mChunk,
                                   self->mData.size() - self->mPos});
      if (n > 0)
        std::memcpy(buf, self->mData.data() + self->mPos, n);
      self->mPos += n;
      return static_cast<int64_t>(n);
    };
  }
};

inline clap_plugin_descriptor_t MakeDescriptor()
{
  // The features list is null-terminated and static, so the pointer stays valid in the descriptor
  // that is returned by value.
  static const char* const features[] = {"audio-effect", nullptr};
  clap_plugin_descriptor_t d;
  d.clap_version = CLAP_VERSION;
  d.id = "com.example.testgain";
  d.name = "Test Gain";
  d.vendor = "Tests";
  d.url = "";
  d.manual_url = "";
  d.support_url = "";
  d.version = "1.0.0";
  d.description = "";
  d.features = features;
  return d;
}

// The enum values double as parameter indices and CLAP ids, 0 to 5, with kNumTestParams equal to
// 6.
enum TestParams
{
  kGain = 0,  // double 0..1 step 0.001, default 0.5
  kFreq,      // double 95.2..3227.9 step 1 "Hz", power curve e
  kLevel,     // double -60..0 step 0.1 "dB", default -30
  kMode,      // enum 2, "all pass"/"low pass", default 1
  kSwitch,    // bool "off"/"on", default on
  kCount,     // int 1..4, default 4
  kNumTestParams
};

// Gives slots 0 to 16 when all presets are made.
constexpr int kNumTestPresets = 17;

// hasUI is passed straight into the Config. The remaining arguments are fixed for every test.
inline iplug::Config MakeTestConfig(bool hasUI = true)
{
  return iplug::Config(kNumTestParams, kNumTestPresets, "1-1 2-2", "Test Gain", "Test Gain",
                       "Tests", 0x10000, 0x54657374, 0x54737473, 0, false, false, false, false,
                       0, hasUI, 650, 250, 216, 1950, 83, 750, false, "com.example.testgain",
                       "group.com.example");
}

// Passthrough with gain: out = in x "gain" (value when the chunk starts).
class TestPlug : public iplug::Plugin
{
public:
  // presetsToMake 0 makes no presets, 1 makes only the default slot, and n makes slots 0 to n-1.
  TestPlug(const iplug::InstanceInfo& info, int presetsToMake = kNumTestPresets,
           bool editor = false)
  : iplug::Plugin(info, MakeTestConfig()), mEditor(editor)
  {
    GetParam(kGain)->InitDouble("gain", 0.5, 0.0, 1.0, 0.001);
    GetParam(kFreq)->InitDouble("freq", 95.2, 95.2, 3227.9, 1.0, "Hz", 0, "",
                                iplug::IParam::ShapePowCurve(2.718281828459045));
    GetParam(kLevel)->InitDouble("level", -30.0, -60.0, 0.0, 0.1, "dB");
    GetParam(kMode)->InitEnum("mode", 1, 2);
    GetParam(kMode)->SetDisplayText(0, "all pass");
    GetParam(kMode)->SetDisplayText(1, "low pass");
    GetParam(kSwitch)->InitBool("switch", true, "", 0, "", "off", "on");
    GetParam(kCount)->InitInt("count", 4, 1, 4);
    if (presetsToMake > 0)
      MakeDefaultPreset("Default", 1);
    for (int i = 1; i < presetsToMake; ++i)
    {
      const std::string name = "Preset " + std::to_string(i);
      // Preset i holds gain i/16, freq 100+i, level -60+i, mode and switch i%2, and count 1+i%4.
      // For i=5 that gives 0.3125, 105, -55, 1, 1 and 2.
      MakePreset(name.c_str(), i / 16.0, 100.0 + i, -60.0 + i, i % 2, i % 2, 1 + i % 4);
    }
    // The atomic array has no initializer, so every counter is zeroed here before any hook can
    // fire.
    for (auto& c : mParamChanges)
      c.store(0);
    sLive++;
  }
  ~TestPlug() override
  {
    sLive--;
    // mLog dies with the object, so a logging instance copies it into sLastLog, adding "~TestPlug"
    // last, to keep the close order visible after delete.
    if (mLogEnabled)
    {
      sLastLog = mLog;
      sLastLog.push_back("~TestPlug");
    }
  }

  void OnParamChange(int paramIdx) override
  {
    // The range check keeps an out-of-range index from writing past mParamChanges.
    if (paramIdx >= 0 && paramIdx < kNumTestParams)
      mParamChanges[paramIdx]++;
    if (mLogEnabled)
      mLog.push_back("OnParamChange " + std::to_string(paramIdx));
  }
  void OnReset() override
  {
    mResets++;
    if (mLogEnabled)
      mLog.push_back("OnReset");
  }
  void OnIdle() override { mIdles++; }
  void OnUIClose() override
  {
    if (mLogEnabled)
      mLog.push_back("OnUIClose");
  }

  void ProcessBlock(double** inputs, double** outputs, int nFrames) override
  {
    // Only the first 64 chunks are recorded, but mNChunks keeps counting beyond that.
    if (mNChunks < 64)
    {
      mChunkSizes[mNChunks] = nFrames;
      // Records how many gain changes had happened when this chunk started, which lets a test
      // prove that every event was applied before processing began.
      mGainChangesAtChunk[mNChunks] = mParamChanges[kGain].load();
    }
    mNChunks++;
    const double gain = GetParam(kGain)->Value();
    // Loops over the connected output channels only, reading inputs[c] for each of them, so an
    // input pointer must exist for every connected output.
    const int nOut = NChannelsConnected(iplug::kOutput);
    for (int c = 0; c < nOut; ++c)
    {
      const double* in = inputs[c];
      for (int i = 0; i < nFrames; ++i)
        outputs[c][i] = in[i] * gain;
    }
  }

  // Editor stand-in.
  bool EditorAvailable() const override { return mEditor; }
  // Returns the address of mOpenCount as a non-null window handle.
  void* OpenWindow(void* parent) override
  {
    mOpenParent = parent;
    mOpenCount++;
    // The throw comes after counting and after storing the parent, so a test still sees the
    // attempt.
    if (mThrowOnOpen)
      throw std::runtime_error("editor could not be built");
    if (mLogEnabled)
      mLog.push_back("OpenWindow");
    return &mOpenCount;
  }
  // Calls OnUIClose, so with logging on each close shows up as "OnUIClose".
  void CloseWindow() override
  {
    mCloseCount++;
    OnUIClose();
  }
  // The stand-in view takes the host's size within the editor's limits.
  void OnParentWindowResize(int w, int h) override
  {
    mParentResizes.emplace_back(w, h);
    ConstrainEditorResize(w, h);
    EditorResizeFromUI(w, h, false);
  }
  bool SetScreenScale(double scale) override
  {
    mScreenScale = scale;
    // The scale is stored whatever the answer, and the return value tells the caller whether it
    // was applied.
    return mAppliesScreenScale;
  }
  void SendParameterValueFromDelegate(int paramIdx, double, bool) override
  {
    if (paramIdx >= 0 && paramIdx < kNumTestParams)
      mUIUpdates[paramIdx]++;
  }

  static std::atomic<int> sLive;            // instances alive
  static std::vector<std::string> sLastLog; // log of the last logging instance destroyed

  std::atomic<int> mParamChanges[kNumTestParams]; // OnParamChange calls per index
  int mUIUpdates[kNumTestParams] = {};           // editor value pushes per index
  std::atomic<int> mResets{0};
  std::atomic<int> mIdles{0};
  int mChunkSizes[64] = {};
  int mGainChangesAtChunk[64] = {}; // OnParamChange(kGain) calls made before each ProcessBlock
  int mNChunks = 0;
  bool mLogEnabled = false;
  std::vector<std::string> mLog;
  bool mEditor;
  void* mOpenParent = nullptr;
  int mOpenCount = 0;
  int mCloseCount = 0;
  bool mThrowOnOpen = false; // OpenWindow fails with an exception
  double mScreenScale = 0.0;
  bool mAppliesScreenScale = false; // what SetScreenScale answers
  std::vector<std::pair<int, int>> mParentResizes;
};

// Inline definitions of the static members, so the header can be included in more than one
// translation unit.
inline std::atomic<int> TestPlug::sLive{0};
inline std::vector<std::string> TestPlug::sLastLog;

// Calls through the host-visible record.
template <typename T>
const T* Ext(const clap_plugin_t* p, const char* id)
{
  // Returns nullptr when the plug-in does not offer id, so a caller that dereferences the result
  // assumes the extension is offered.
  return static_cast<const T*>(p->get_extension(p, id));
}

} // namespace testhost
