/*
 * Adapts the plug-in to the CLAP host API on top of the clap helpers Plugin base. Static tables in
 * IPlugCLAPExtensions hand each C extension call to the instance found from the clap_plugin_t,
 * which answers for parameters, state, presets, audio ports, render mode, latency, tail, GUI,
 * timers and file descriptors. Host parameter events are applied in process or paramsFlush; editor
 * gestures go the other way through a ring queue that DrainHostParamQueue empties into the host's
 * output events. Double parameters reach the host normalised 0..1 and stepped ones as plain
 * values. Audio is copied through double buffers sized in activate and rendered in chunks; the
 * nested EditorHost gives the editor host timers, fds, resize and logging.
 */
#include "IPlugCLAP.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace iplug
{

namespace
{
IPlugCLAP* Self(const clap_plugin_t* plugin)
{
  // The helpers base finds the instance from the plugin struct; each extension entry below checks
  // the result before using it.
  return static_cast<IPlugCLAP*>(clap::helpers::Plugin::from(plugin));
}

#if defined(__APPLE__)
constexpr const char* kWindowApi = CLAP_WINDOW_API_COCOA;
#elif defined(_WIN32)
constexpr const char* kWindowApi = CLAP_WINDOW_API_WIN32;
#else
constexpr const char* kWindowApi = CLAP_WINDOW_API_X11;
#endif

constexpr int kHostParamQueueCapacity = 1024;
// Caps the per-channel buffers allocated in activate at 65536 frames, whatever maximum the host
// announces.
constexpr uint32_t kMaxChunkFrames = 1u << 16; // frames per ProcessBlock call at most

// A finite result beyond the 32-bit range becomes the largest float of its
// sign: narrowed unchecked it would reach the host as Inf.
float NarrowSample(double x)
{
  constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
  // Example: 1e39 becomes the largest float, about 3.4e38, and -1e39 its negative.
  return static_cast<float>(x > kMax ? kMax : (x < -kMax ? -kMax : x));
}

void CopyString(char* dest, size_t capacity, const char* src)
{
  if (capacity == 0)
    return;
  // snprintf always terminates and cuts long text to capacity - 1 bytes; a null source becomes an
  // empty string.
  std::snprintf(dest, capacity, "%s", src ? src : "");
}
} // namespace

// Static extension tables: each entry finds the instance and forwards.
struct IPlugCLAPExtensions
{
  // params
  static uint32_t CLAP_ABI ParamsCount(const clap_plugin_t* p)
  {
    IPlugCLAP* s = Self(p);
    return s ? s->paramsCount() : 0;
  }
  static bool CLAP_ABI ParamsInfo(const clap_plugin_t* p, uint32_t i, clap_param_info_t* info)
  {
    IPlugCLAP* s = Self(p);
    return s && s->paramsInfo(i, info);
  }
  static bool CLAP_ABI ParamsValue(const clap_plugin_t* p, clap_id id, double* v)
  {
    IPlugCLAP* s = Self(p);
    return s && s->paramsValue(id, v);
  }
  static bool CLAP_ABI ParamsValueToText(const clap_plugin_t* p, clap_id id, double v, char* d,
                                         uint32_t n)
  {
    IPlugCLAP* s = Self(p);
    return s && s->paramsValueToText(id, v, d, n);
  }
  static bool CLAP_ABI ParamsTextToValue(const clap_plugin_t* p, clap_id id, const char* d,
                                         double* v)
  {
    IPlugCLAP* s = Self(p);
    return s && s->paramsTextToValue(id, d, v);
  }
  static void CLAP_ABI ParamsFlush(const clap_plugin_t* p, const clap_input_events_t* in,
                                   const clap_output_events_t* out)
  {
    if (IPlugCLAP* s = Self(p))
      s->paramsFlush(in, out);
  }
  // state
  static bool CLAP_ABI StateSave(const clap_plugin_t* p, const clap_ostream_t* stream)
  {
    IPlugCLAP* s = Self(p);
    return s && s->stateSave(stream);
  }
  static bool CLAP_ABI StateLoad(const clap_plugin_t* p, const clap_istream_t* stream)
  {
    IPlugCLAP* s = Self(p);
    return s && s->stateLoad(stream);
  }
  // preset load
  static bool CLAP_ABI PresetLoad(const clap_plugin_t* p, uint32_t kind, const char* location,
                                  const char* key)
  {
    IPlugCLAP* s = Self(p);
    return s && s->presetLoadFromLocation(kind, location, key);
  }
  // render
  static bool CLAP_ABI RenderHardRealtime(const clap_plugin_t* p)
  {
    IPlugCLAP* s = Self(p);
    return s && s->renderHasHardRealtimeRequirement();
  }
  static bool CLAP_ABI RenderSet(const clap_plugin_t* p, clap_plugin_render_mode mode)
  {
    IPlugCLAP* s = Self(p);
    return s && s->renderSet(mode);
  }
  // latency, tail
  static uint32_t CLAP_ABI LatencyGet(const clap_plugin_t* p)
  {
    IPlugCLAP* s = Self(p);
    return s ? s->latencyGet() : 0;
  }
  static uint32_t CLAP_ABI TailGet(const clap_plugin_t* p)
  {
    IPlugCLAP* s = Self(p);
    return s ? s->tailGet() : 0;
  }
  // audio ports
  static uint32_t CLAP_ABI AudioPortsCount(const clap_plugin_t* p, bool isInput)
  {
    IPlugCLAP* s = Self(p);
    return s ? s->audioPortsCount(isInput) : 0;
  }
  static bool CLAP_ABI AudioPortsGet(const clap_plugin_t* p, uint32_t i, bool isInput,
                                     clap_audio_port_info_t* info)
  {
    IPlugCLAP* s = Self(p);
    return s && s->audioPortsInfo(i, isInput, info);
  }
  static uint32_t CLAP_ABI ConfigCount(const clap_plugin_t* p)
  {
    IPlugCLAP* s = Self(p);
    return s ? s->audioPortsConfigCount() : 0;
  }
  static bool CLAP_ABI ConfigGet(const clap_plugin_t* p, uint32_t i,
                                 clap_audio_ports_config_t* config)
  {
    IPlugCLAP* s = Self(p);
    return s && s->audioPortsGetConfig(i, config);
  }
  static bool CLAP_ABI ConfigSelect(const clap_plugin_t* p, clap_id id)
  {
    IPlugCLAP* s = Self(p);
    return s && s->audioPortsSetConfig(id);
  }
  // gui
  static bool CLAP_ABI GuiIsApiSupported(const clap_plugin_t* p, const char* api, bool floating)
  {
    IPlugCLAP* s = Self(p);
    return s && s->guiIsApiSupported(api, floating);
  }
  static bool CLAP_ABI GuiGetPreferredApi(const clap_plugin_t* p, const char** api,
                                          bool* floating)
  {
    IPlugCLAP* s = Self(p);
    return s && s->guiGetPreferredApi(api, floating);
  }
  static bool CLAP_ABI GuiCreate(const clap_plugin_t* p, const char* api, bool floating)
  {
    IPlugCLAP* s = Self(p);
    return s && s->guiCreate(api, floating);
  }
  static void CLAP_ABI GuiDestroy(const clap_plugin_t* p)
  {
    if (IPlugCLAP* s = Self(p))
      s->guiDestroy();
  }
  static bool CLAP_ABI GuiSetScale(const clap_plugin_t* p, double scale)
  {
    IPlugCLAP* s = Self(p);
    return s && s->guiSetScale(scale);
  }
  static bool CLAP_ABI GuiGetSize(const clap_plugin_t* p, uint32_t* w, uint32_t* h)
  {
    IPlugCLAP* s = Self(p);
    return s && s->guiGetSize(w, h);
  }
  static bool CLAP_ABI GuiCanResize(const clap_plugin_t* p)
  {
    IPlugCLAP* s = Self(p);
    return s && s->guiCanResize();
  }
  static bool CLAP_ABI GuiGetResizeHints(const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
  {
    IPlugCLAP* s = Self(p);
    return s && s->guiGetResizeHints(hints);
  }
  static bool CLAP_ABI GuiAdjustSize(const clap_plugin_t* p, uint32_t* w, uint32_t* h)
  {
    IPlugCLAP* s = Self(p);
    return s && s->guiAdjustSize(w, h);
  }
  static bool CLAP_ABI GuiSetSize(const clap_plugin_t* p, uint32_t w, uint32_t h)
  {
    IPlugCLAP* s = Self(p);
    return s && s->guiSetSize(w, h);
  }
  static bool CLAP_ABI GuiSetParent(const clap_plugin_t* p, const clap_window_t* window)
  {
    IPlugCLAP* s = Self(p);
    return s && s->guiSetParent(window);
  }
  static bool CLAP_ABI GuiSetTransient(const clap_plugin_t* p, const clap_window_t* window)
  {
    IPlugCLAP* s = Self(p);
    return s && s->guiSetTransient(window);
  }
  static void CLAP_ABI GuiSuggestTitle(const clap_plugin_t* p, const char* title)
  {
    if (IPlugCLAP* s = Self(p))
      s->guiSuggestTitle(title);
  }
  static bool CLAP_ABI GuiShow(const clap_plugin_t* p)
  {
    IPlugCLAP* s = Self(p);
    return s && s->guiShow();
  }
  static bool CLAP_ABI GuiHide(const clap_plugin_t* p)
  {
    IPlugCLAP* s = Self(p);
    return s && s->guiHide();
  }
  // timers, fds
  static void CLAP_ABI OnTimer(const clap_plugin_t* p, clap_id id)
  {
    if (IPlugCLAP* s = Self(p))
      s->timerOnTimer(id);
  }
  static void CLAP_ABI OnFd(const clap_plugin_t* p, int fd, clap_posix_fd_flags_t flags)
  {
    if (IPlugCLAP* s = Self(p))
      s->posixFdOnFd(fd, flags);
  }

  // One table per extension, shared by every instance; each entry finds its instance through Self.
  static const clap_plugin_params_t sParams;
  static const clap_plugin_state_t sState;
  static const clap_plugin_preset_load_t sPresetLoad;
  static const clap_plugin_render_t sRender;
  static const clap_plugin_latency_t sLatency;
  static const clap_plugin_tail_t sTail;
  static const clap_plugin_audio_ports_t sAudioPorts;
  static const clap_plugin_audio_ports_config_t sAudioPortsConfig;
  static const clap_plugin_gui_t sGui;
  static const clap_plugin_timer_support_t sTimerSupport;
  static const clap_plugin_posix_fd_support_t sPosixFdSupport;
};

const clap_plugin_params_t IPlugCLAPExtensions::sParams = {
  ParamsCount, ParamsInfo, ParamsValue, ParamsValueToText, ParamsTextToValue, ParamsFlush};
const clap_plugin_state_t IPlugCLAPExtensions::sState = {StateSave, StateLoad};
const clap_plugin_preset_load_t IPlugCLAPExtensions::sPresetLoad = {PresetLoad};
const clap_plugin_render_t IPlugCLAPExtensions::sRender = {RenderHardRealtime, RenderSet};
const clap_plugin_latency_t IPlugCLAPExtensions::sLatency = {LatencyGet};
const clap_plugin_tail_t IPlugCLAPExtensions::sTail = {TailGet};
const clap_plugin_audio_ports_t IPlugCLAPExtensions::sAudioPorts = {AudioPortsCount,
                                                                    AudioPortsGet};
const clap_plugin_audio_ports_config_t IPlugCLAPExtensions::sAudioPortsConfig = {
  ConfigCount, ConfigGet, ConfigSelect};
const clap_plugin_gui_t IPlugCLAPExtensions::sGui = {
  GuiIsApiSupported, GuiGetPreferredApi, GuiCreate,      GuiDestroy,       GuiSetScale,
  GuiGetSize,        GuiCanResize,       GuiGetResizeHints, GuiAdjustSize, GuiSetSize,
  GuiSetParent,      GuiSetTransient,    GuiSuggestTitle, GuiShow,          GuiHide};
const clap_plugin_timer_support_t IPlugCLAPExtensions::sTimerSupport = {OnTimer};
const clap_plugin_posix_fd_support_t IPlugCLAPExtensions::sPosixFdSupport = {OnFd};

// ---------------------------------------------------------------------------
// Queue of editor gestures

IPlugCLAP::HostParamQueue::HostParamQueue(int capacity)
: mSlots(new HostParamChange[static_cast<size_t>(capacity + 1)]), mNSlots(capacity + 1)
{
}

// Ring with one slot always left empty, so read == write means empty and write + 1 == read means
// full: 1024 changes fit, and Push refuses the next one.
bool IPlugCLAP::HostParamQueue::Push(const HostParamChange& change)
{
  const int w = mWrite.load(std::memory_order_relaxed);
  const int next = (w + 1) % mNSlots;
  if (next == mRead.load(std::memory_order_acquire))
    return false;
  // The slot is filled before the release store of mWrite, so a reader that acquires the new index
  // sees the whole change.
  mSlots[w] = change;
  mWrite.store(next, std::memory_order_release);
  return true;
}

// Copies the oldest change without removing it, so a change the host refuses stays first for the
// next drain.
bool IPlugCLAP::HostParamQueue::Peek(HostParamChange& change) const
{
  const int r = mRead.load(std::memory_order_relaxed);
  if (r == mWrite.load(std::memory_order_acquire))
    return false;
  change = mSlots[r];
  return true;
}

void IPlugCLAP::HostParamQueue::Pop()
{
  const int r = mRead.load(std::memory_order_relaxed);
  // Popping an empty queue does nothing.
  if (r != mWrite.load(std::memory_order_acquire))
    mRead.store((r + 1) % mNSlots, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Construction

IPlugCLAP::IPlugCLAP(const InstanceInfo& info, const Config& config)
: IPlugAPIBase(config), IPlugProcessor(config), clap::helpers::Plugin(info.mDescriptor, info.mHost),
  mPresetDiscovery(info.mPresetDiscovery), mEditorHostImpl(*this),
  mHostParamQueue(kHostParamQueueCapacity),
  mSelectedIOConfig(NIOConfigs() > 0 ? NIOConfigs() - 1 : -1)
{
  // The base's editor-host pointer refers to this instance's member; the destructor clears it.
  mEditorHost = &mEditorHostImpl;
  // One byte beyond StateSize, so stateLoad can tell an over-long stream from an exact one.
  mStateBuffer.resize(static_cast<size_t>(StateSize()) + 1);
  const int nIn = MaxNChannels(kInput);
  const int nOut = MaxNChannels(kOutput);
  mInBuffers.resize(static_cast<size_t>(nIn));
  mOutBuffers.resize(static_cast<size_t>(nOut));
  // At least one entry each, so data() is usable for a plug-in with no inputs or no outputs.
  mInPtrs.assign(static_cast<size_t>(std::max(nIn, 1)), nullptr);
  mOutPtrs.assign(static_cast<size_t>(std::max(nOut, 1)), nullptr);
}

IPlugCLAP::~IPlugCLAP()
{
  // The idle timer and every editor timer and fd still registered are handed back to the host.
  const clap_host_t* host = mHostProxy.host();
  if (mHostProxy.canUseTimerSupport())
  {
    if (mIdleTimerId != CLAP_INVALID_ID)
      mHostProxy.timerSupport()->unregister_timer(host, mIdleTimerId);
    for (const auto& timer : mEditorTimers)
      mHostProxy.timerSupport()->unregister_timer(host, timer.first);
  }
  if (mHostProxy.canUsePosixFdSupport())
  {
    for (const auto& fd : mEditorFds)
      mHostProxy.posixFdSupport()->unregister_fd(host, fd.first);
  }
  mEditorHost = nullptr;
}

bool IPlugCLAP::IsMainThread() const
{
  // Before init, or without the host's thread-check extension, compares with the thread recorded
  // at construction or in init.
  if (isInitialized() && mHostProxy.canUseThreadCheck())
    return mHostProxy.threadCheck()->is_main_thread(mHostProxy.host());
  return IPlugAPIBase::IsMainThread();
}

// ---------------------------------------------------------------------------
// Lifecycle

bool IPlugCLAP::init()
{
  // init runs on the host's main thread, so that thread replaces the one recorded at construction.
  mMainThreadId = std::this_thread::get_id();
  // A preset-discovery instance registers no idle timer, so the host never drives OnTimer for it;
  // the same holds for a host without timer support.
  if (!mPresetDiscovery && mHostProxy.canUseTimerSupport())
  {
    clap_id id = CLAP_INVALID_ID;
    if (mHostProxy.timerSupport()->register_timer(mHostProxy.host(), kIdleTimerMs, &id))
      mIdleTimerId = id;
  }
  return true;
}

bool IPlugCLAP::activate(double sampleRate, uint32_t /*minFrames*/, uint32_t maxFrames)
{
  // Longer host blocks are processed in chunks of this size.
  const uint32_t chunkFrames = std::min(maxFrames, kMaxChunkFrames);
  // A large maxFrames can make assign throw bad_alloc; the host gets false rather than an
  // exception.
  try
  {
    for (auto& buffer : mInBuffers)
      buffer.assign(chunkFrames, 0.0);
    for (auto& buffer : mOutBuffers)
      buffer.assign(chunkFrames, 0.0);
  }
  catch (const std::bad_alloc&)
  {
    mHostProxy.log(CLAP_LOG_ERROR, "activate: out of memory for the audio buffers");
    return false;
  }
  mMaxFrames = static_cast<int>(chunkFrames);
  SetSampleRate(sampleRate);
  SetBlockSize(mMaxFrames);
  const IPlugProcessor::ChannelIOConfig& io =
    mSelectedIOConfig >= 0 ? GetIOConfig(mSelectedIOConfig) : ChannelIOConfig{0, 0};
  // Every channel counts as connected until the first process call reports which host buffers
  // exist.
  SetChannelConnections(kInput, io.mNInputs, ~0u);
  SetChannelConnections(kOutput, io.mNOutputs, ~0u);
  // Each parameter's hook runs with source kReset, on its current value, before OnReset.
  for (int i = 0; i < NParams(); ++i)
    OnParamChange(i, kReset, -1);
  OnReset();
  return true;
}

void IPlugCLAP::deactivate() {}

bool IPlugCLAP::startProcessing() { return true; }

void IPlugCLAP::stopProcessing() {}

void IPlugCLAP::reset() { OnReset(); }

// ---------------------------------------------------------------------------
// Processing

void IPlugCLAP::UpdateConnections(const clap_process_t* process)
{
  // Builds one bit per channel of the first port that the host supplies: a stereo layout whose
  // host buffer has a null right channel gives mask 0b01. Only channels within both the layout and
  // the host's channel count are tested.
  const ChannelIOConfig io =
    mSelectedIOConfig >= 0 ? GetIOConfig(mSelectedIOConfig) : ChannelIOConfig{0, 0};
  unsigned inMask = 0;
  unsigned outMask = 0;
  if (process->audio_inputs_count > 0 && process->audio_inputs)
  {
    const clap_audio_buffer_t& buf = process->audio_inputs[0];
    for (int c = 0; c < io.mNInputs && c < static_cast<int>(buf.channel_count); ++c)
    {
      // 64-bit pointers take precedence; otherwise a channel counts only if the 32-bit array and
      // its entry are both non-null.
      const bool has = buf.data64 ? buf.data64[c] != nullptr : (buf.data32 && buf.data32[c]);
      inMask |= has ? (1u << c) : 0u;
    }
  }
  if (process->audio_outputs_count > 0 && process->audio_outputs)
  {
    const clap_audio_buffer_t& buf = process->audio_outputs[0];
    for (int c = 0; c < io.mNOutputs && c < static_cast<int>(buf.channel_count); ++c)
    {
      const bool has = buf.data64 ? buf.data64[c] != nullptr : (buf.data32 && buf.data32[c]);
      outMask |= has ? (1u << c) : 0u;
    }
  }
  // Recomputed on every process call, since the host may supply different buffers from block to
  // block.
  SetChannelConnections(kInput, io.mNInputs, inMask);
  SetChannelConnections(kOutput, io.mNOutputs, outMask);
}

void IPlugCLAP::RenderChunk(const clap_process_t* process, uint32_t offset, uint32_t nFrames)
{
  const int nIn = static_cast<int>(mInBuffers.size());
  const int nOut = static_cast<int>(mOutBuffers.size());
  const size_t n = nFrames;

  // The plug-in always reads the internal double buffers: connected channels are copied from the
  // host at offset (widened from float when 32-bit), the others are zeroed.
  for (int c = 0; c < nIn; ++c)
  {
    sample* dest = mInBuffers[c].data();
    mInPtrs[c] = dest;
    if (!IsChannelConnected(kInput, c))
    {
      std::fill(dest, dest + n, 0.0);
      continue;
    }
    const clap_audio_buffer_t& buf = process->audio_inputs[0];
    if (buf.data64)
      std::copy(buf.data64[c] + offset, buf.data64[c] + offset + n, dest);
    else
      std::copy(buf.data32[c] + offset, buf.data32[c] + offset + n, dest);
  }

  // With 64-bit host buffers a connected output is written in place in the host's buffer;
  // otherwise the internal buffer is used and narrowed afterwards. Unconnected outputs go to the
  // internal buffer and are discarded.
  for (int c = 0; c < nOut; ++c)
  {
    mOutPtrs[c] = mOutBuffers[c].data();
    if (IsChannelConnected(kOutput, c) && process->audio_outputs[0].data64)
      mOutPtrs[c] = process->audio_outputs[0].data64[c] + offset;
  }

  // nFrames never exceeds the chunk size process computes from mMaxFrames, the length given to the
  // buffers in activate.
  ProcessBlock(mInPtrs.data(), mOutPtrs.data(), static_cast<int>(nFrames));

  for (int c = 0; c < nOut; ++c)
  {
    if (!IsChannelConnected(kOutput, c))
      continue;
    const clap_audio_buffer_t& buf = process->audio_outputs[0];
    // Only 32-bit outputs need copying back; 64-bit ones were written in place.
    if (!buf.data64)
    {
      float* dest = buf.data32[c] + offset;
      const sample* src = mOutBuffers[c].data();
      for (size_t i = 0; i < n; ++i)
        dest[i] = NarrowSample(src[i]);
    }
  }
}

void IPlugCLAP::ApplyHostEvent(const clap_event_header_t* event, int sampleOffset)
{
  // Only core parameter-value events large enough to be one are applied; every other event type is
  // ignored.
  if (!event || event->space_id != CLAP_CORE_EVENT_SPACE_ID ||
      event->type != CLAP_EVENT_PARAM_VALUE || event->size < sizeof(clap_event_param_value_t))
    return;
  const auto* pv = reinterpret_cast<const clap_event_param_value_t*>(event);
  // Ids at or beyond the parameter count become -1 rather than being narrowed to int.
  const int idx = pv->param_id < static_cast<clap_id>(NParams()) ? static_cast<int>(pv->param_id)
                                                                  : -1;
  IParam* param = GetParam(idx);
  if (!param || !std::isfinite(pv->value))
    return;
  // The host's value (normalised for doubles, plain for stepped kinds) is turned into a plain
  // value that Set then constrains.
  param->Set(FromHostValue(idx, pv->value));
  OnParamChange(idx, kHost, sampleOffset);
  // This may run on the audio thread, so the editor hears of it on the next idle tick.
  MarkParamChangedForUI(idx);
}

void IPlugCLAP::DrainHostParamQueue(const clap_output_events_t* out)
{
  // Without an output list nothing is taken from the queue; the changes wait for the next process
  // or flush.
  if (!out || !out->try_push)
    return;
  HostParamChange change;
  while (mHostParamQueue.Peek(change))
  {
    bool pushed = false;
    if (change.mEventType == CLAP_EVENT_PARAM_VALUE)
    {
      // Zeroed, then filled: time 0 puts the event at the block's start, and note id, port,
      // channel and key of -1 apply it to all of them.
      clap_event_param_value_t ev;
      std::memset(&ev, 0, sizeof(ev));
      ev.header.size = sizeof(ev);
      ev.header.time = 0;
      ev.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
      ev.header.type = CLAP_EVENT_PARAM_VALUE;
      ev.header.flags = 0;
      ev.param_id = static_cast<clap_id>(change.mParamIdx);
      ev.cookie = nullptr;
      ev.note_id = -1;
      ev.port_index = -1;
      ev.channel = -1;
      ev.key = -1;
      ev.value = change.mValue;
      pushed = out->try_push(out, &ev.header);
    }
    else
    {
      // Gesture begin and end share one layout; the type stored in the queue decides which one the
      // host sees.
      clap_event_param_gesture_t ev;
      std::memset(&ev, 0, sizeof(ev));
      ev.header.size = sizeof(ev);
      ev.header.time = 0;
      ev.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
      ev.header.type = change.mEventType;
      ev.header.flags = 0;
      ev.param_id = static_cast<clap_id>(change.mParamIdx);
      pushed = out->try_push(out, &ev.header);
    }
    if (!pushed)
      return; // the host's list is full: the rest waits, in order
    // Popped only after the host took it, so a full list delays changes without reordering them.
    mHostParamQueue.Pop();
  }
}

clap_process_status IPlugCLAP::process(const clap_process_t* process)
{
  const uint32_t frames = process->frames_count;

  // Per block: channel connections first, then the editor's queued gestures out, then host events
  // in, then audio.
  UpdateConnections(process);
  DrainHostParamQueue(process->out_events);

  // Every parameter event of the block is applied, in list order, before
  // the block is processed, so the plug-in sees one block per host block
  // with its newest values.
  const clap_input_events_t* in = process->in_events;
  // A missing input list or missing callbacks count as no events.
  const uint32_t nEvents = (in && in->size && in->get) ? in->size(in) : 0;
  for (uint32_t i = 0; i < nEvents; ++i)
  {
    const clap_event_header_t* ev = in->get(in, i);
    // Event times past the block are capped at frames; a null event gets offset 0 and
    // ApplyHostEvent ignores it.
    ApplyHostEvent(ev, ev ? static_cast<int>(std::min(ev->time, frames)) : 0);
  }

  // One ProcessBlock per host block (also for an empty one); only a block
  // longer than the maximum given at activation is served in chunks.
  const uint32_t chunkFrames = static_cast<uint32_t>(std::max(mMaxFrames, 1));
  uint32_t pos = 0;
  // A do-while so a zero-frame block still reaches ProcessBlock once with nFrames 0. Example: 3000
  // frames with mMaxFrames 1024 renders 1024, 1024 and 952.
  do
  {
    const uint32_t chunk = std::min(frames - pos, chunkFrames);
    RenderChunk(process, pos, chunk);
    pos += chunk;
  } while (pos < frames);

  // Host output channels beyond the layout carry silence.
  if (process->audio_outputs_count > 0 && process->audio_outputs)
  {
    const clap_audio_buffer_t& buf = process->audio_outputs[0];
    const int nUsed = mSelectedIOConfig >= 0 ? GetIOConfig(mSelectedIOConfig).mNOutputs : 0;
    // Example: a 1-2 layout on a 4-channel host port zeroes channels 2 and 3.
    for (uint32_t c = static_cast<uint32_t>(nUsed); c < buf.channel_count; ++c)
    {
      if (buf.data64 && buf.data64[c])
        std::fill(buf.data64[c], buf.data64[c] + frames, 0.0);
      else if (!buf.data64 && buf.data32 && buf.data32[c])
        std::fill(buf.data32[c], buf.data32[c] + frames, 0.0f);
    }
    // No output is flagged constant, so the host reads every sample.
    for (uint32_t p = 0; p < process->audio_outputs_count; ++p)
      process->audio_outputs[p].constant_mask = 0;
  }
  return CLAP_PROCESS_CONTINUE;
}

// ---------------------------------------------------------------------------
// Extensions

const void* IPlugCLAP::extension(const char* id)
{
  if (!std::strcmp(id, CLAP_EXT_PARAMS))
    return &IPlugCLAPExtensions::sParams;
  if (!std::strcmp(id, CLAP_EXT_STATE))
    return &IPlugCLAPExtensions::sState;
  // The current preset-load id and its compatibility id get the same table.
  if (!std::strcmp(id, CLAP_EXT_PRESET_LOAD) || !std::strcmp(id, CLAP_EXT_PRESET_LOAD_COMPAT))
    return &IPlugCLAPExtensions::sPresetLoad;
  if (!std::strcmp(id, CLAP_EXT_RENDER))
    return &IPlugCLAPExtensions::sRender;
  if (!std::strcmp(id, CLAP_EXT_LATENCY))
    return &IPlugCLAPExtensions::sLatency;
  if (!std::strcmp(id, CLAP_EXT_TAIL))
    return &IPlugCLAPExtensions::sTail;
  if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS))
    return &IPlugCLAPExtensions::sAudioPorts;
  if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS_CONFIG))
    return &IPlugCLAPExtensions::sAudioPortsConfig;
  if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT))
    return &IPlugCLAPExtensions::sTimerSupport;
  if (!std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT))
    return &IPlugCLAPExtensions::sPosixFdSupport;
  // The GUI table is offered only when the product has a UI and an editor is available.
  if (!std::strcmp(id, CLAP_EXT_GUI) && HasUI() && EditorAvailable())
    return &IPlugCLAPExtensions::sGui;
  return nullptr;
}

void IPlugCLAP::onMainThread()
{
  // exchange clears the request as it reads it, so one rescan answers every state load flagged
  // before this callback.
  if (mRescanPending.exchange(false))
    mHostProxy.paramsRescan(CLAP_PARAM_RESCAN_VALUES);
  if (mViewLostPending)
  {
    // Cleared before telling the host, whose closed handler may destroy the GUI at once.
    mViewLostPending = false;
    // A gui the host destroyed meanwhile needs no word.
    if (mGuiCreated && mHostProxy.gui() && mHostProxy.gui()->closed)
      mHostProxy.gui()->closed(mHostProxy.host(), true);
  }
}

void IPlugCLAP::beforeDestroy()
{
  // Closes an editor window still open before the instance is destroyed.
  if (mGuiCreated)
    guiDestroy();
}

double IPlugCLAP::ToHostValue(int paramIdx, double plainValue) const
{
  const IParam* param = GetParam(paramIdx);
  if (!param)
    return 0.0;
  // Doubles go to the host normalised through their shape, stepped kinds as plain values, matching
  // the ranges paramsInfo announces.
  return param->Type() == IParam::kTypeDouble ? param->ToNormalized(plainValue) : plainValue;
}

double IPlugCLAP::FromHostValue(int paramIdx, double hostValue) const
{
  const IParam* param = GetParam(paramIdx);
  if (!param)
    return 0.0;
  // Example: a bool receiving 0.7 from the host is rounded to 1 by Constrain.
  return param->Type() == IParam::kTypeDouble ? param->FromNormalized(hostValue)
                                              : param->Constrain(hostValue);
}

uint32_t IPlugCLAP::paramsCount() const { return static_cast<uint32_t>(NParams()); }

bool IPlugCLAP::paramsInfo(uint32_t paramIndex, clap_param_info_t* info) const
{
  // The parameter id is its index, so any index below the count is valid.
  if (!info || paramIndex >= paramsCount())
    return false;
  const IParam* param = GetParam(static_cast<int>(paramIndex));
  std::memset(info, 0, sizeof(*info));
  info->id = paramIndex;
  uint32_t flags = 0;
  if (param->GetCanAutomate())
    flags |= CLAP_PARAM_IS_AUTOMATABLE;
  if (param->IsStepped())
    flags |= CLAP_PARAM_IS_STEPPED;
  // An int parameter with texts is stepped but not flagged as an enum.
  if ((param->Type() == IParam::kTypeEnum || param->Type() == IParam::kTypeBool) &&
      param->NDisplayTexts() > 0)
    flags |= CLAP_PARAM_IS_ENUM;
  info->flags = flags;
  info->cookie = nullptr;
  CopyString(info->name, sizeof(info->name), param->GetName());
  CopyString(info->module, sizeof(info->module), param->GetGroup());
  // The announced range matches ToHostValue: 0..1 with the normalised default for doubles, the
  // plain range and default otherwise.
  if (param->Type() == IParam::kTypeDouble)
  {
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = param->GetDefault(true);
  }
  else
  {
    info->min_value = param->GetMin();
    info->max_value = param->GetMax();
    info->default_value = param->GetDefault(false);
  }
  return true;
}

bool IPlugCLAP::paramsValue(clap_id paramId, double* value) const
{
  // Ids beyond the count are refused before narrowing to int.
  const IParam* param = paramId < paramsCount() ? GetParam(static_cast<int>(paramId)) : nullptr;
  if (!param || !value)
    return false;
  *value = ToHostValue(static_cast<int>(paramId), param->Value());
  return true;
}

bool IPlugCLAP::paramsValueToText(clap_id paramId, double value, char* display,
                                  uint32_t size) const
{
  const IParam* param = paramId < paramsCount() ? GetParam(static_cast<int>(paramId)) : nullptr;
  // Non-finite values are refused; the text is cut to fit size.
  if (!param || !display || size == 0 || !std::isfinite(value))
    return false;
  // The host value is turned back into a plain one, which GetDisplay constrains and formats.
  const std::string text = param->GetDisplay(FromHostValue(static_cast<int>(paramId), value));
  CopyString(display, size, text.c_str());
  return true;
}

bool IPlugCLAP::paramsTextToValue(clap_id paramId, const char* display, double* value) const
{
  const IParam* param = paramId < paramsCount() ? GetParam(static_cast<int>(paramId)) : nullptr;
  double plain = 0.0;
  // Fails for text that is neither a display text nor a number with an optional label.
  if (!param || !display || !value || !param->StringToValue(display, &plain))
    return false;
  *value = ToHostValue(static_cast<int>(paramId), plain);
  return true;
}

void IPlugCLAP::paramsFlush(const clap_input_events_t* in, const clap_output_events_t* out)
{
  // Host events apply at offset 0, then queued editor changes go out.
  const uint32_t nEvents = (in && in->size && in->get) ? in->size(in) : 0;
  for (uint32_t i = 0; i < nEvents; ++i)
    ApplyHostEvent(in->get(in, i), 0);
  DrainHostParamQueue(out);
}

bool IPlugCLAP::stateSave(const clap_ostream_t* stream)
{
  if (!stream || !stream->write)
    return false;
  uint8_t* data = mStateBuffer.data();
  // Serialised into the buffer kept since construction, so saving allocates nothing.
  SerializeState(data);
  const int64_t total = StateSize();
  int64_t written = 0;
  // The stream may take fewer bytes per call; writing repeats until all StateSize bytes are out,
  // and a return of zero or less fails the save.
  while (written < total)
  {
    const int64_t n =
      stream->write(stream, data + written, static_cast<uint64_t>(total - written));
    if (n <= 0)
      return false;
    written += n;
  }
  return true;
}

bool IPlugCLAP::stateLoad(const clap_istream_t* stream)
{
  if (!stream || !stream->read)
    return false;
  // One byte more than a state holds: a longer stream is seen and refused.
  const int64_t capacity = StateSize() + 1;
  uint8_t* data = mStateBuffer.data();
  int64_t total = 0;
  while (total < capacity)
  {
    // Asks for the rest of the capacity; 0 ends the stream and a negative return fails the load.
    const int64_t n = stream->read(stream, data + total, static_cast<uint64_t>(capacity - total));
    if (n < 0)
      return false;
    if (n == 0)
      break;
    // min keeps a stream that reports more bytes than asked for from pushing total past the
    // buffer.
    total += std::min(n, capacity - total);
  }
  // Example with StateSize 800: a stream of 801 bytes or more fills all 801 and is refused, as is
  // one of 799.
  if (!LoadState(data, total))
    return false;
  // LoadState sends no per-parameter events, so the host is told that every value may have
  // changed.
  TellHostValuesChanged();
  return true;
}

void IPlugCLAP::TellHostValuesChanged()
{
  // paramsRescan is allowed only on the main thread; elsewhere the request is flagged and
  // onMainThread carries it out when the host calls back.
  if (IsMainThread())
    mHostProxy.paramsRescan(CLAP_PARAM_RESCAN_VALUES);
  else
  {
    mRescanPending.store(true);
    mHostProxy.requestCallback();
  }
}

bool IPlugCLAP::presetLoadFromLocation(uint32_t locationKind, const char* location,
                                       const char* loadKey)
{
  // Only the plug-in's own location kind with a null location is accepted; the load key is the
  // preset index written in decimal.
  if (locationKind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location || !loadKey)
    return false;
  const size_t len = std::strlen(loadKey);
  // One to nine digits and nothing else, so atoi cannot overflow: "12" passes, while "12a", "-1"
  // and "" fail.
  if (len == 0 || len > 9 || loadKey[std::strspn(loadKey, "0123456789")] != '\0')
    return false;
  // Leading zeros are refused, so each index has exactly one key ("7", not "07").
  if (len > 1 && loadKey[0] == '0')
    return false;
  const int idx = std::atoi(loadKey);
  // An index past NPresets or a slot with no preset fails before any parameter changes.
  if (idx >= NPresets() || !IsPresetMade(idx))
    return false;
  if (!RestorePreset(idx))
    return false;
  TellHostValuesChanged();
  // The host's loaded callback is made only from the main thread.
  if (IsMainThread())
  {
    const clap_host_preset_load_t* hostPresetLoad = mHostProxy.presetLoad();
    if (hostPresetLoad && hostPresetLoad->loaded)
      hostPresetLoad->loaded(mHostProxy.host(), locationKind, location, loadKey);
  }
  return true;
}

uint32_t IPlugCLAP::audioPortsCount(bool isInput) const
{
  // No layout means no ports; otherwise each direction has one main port when it has channels.
  if (mSelectedIOConfig < 0)
    return 0;
  const ChannelIOConfig& io = GetIOConfig(mSelectedIOConfig);
  return (isInput ? io.mNInputs : io.mNOutputs) > 0 ? 1 : 0;
}

bool IPlugCLAP::audioPortsInfo(uint32_t index, bool isInput, clap_audio_port_info_t* info) const
{
  if (!info || index >= audioPortsCount(isInput))
    return false;
  const ChannelIOConfig& io = GetIOConfig(mSelectedIOConfig);
  const int channels = isInput ? io.mNInputs : io.mNOutputs;
  std::memset(info, 0, sizeof(*info));
  info->id = 0;
  CopyString(info->name, sizeof(info->name), isInput ? "Main In" : "Main Out");
  info->flags = CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS;
  info->channel_count = static_cast<uint32_t>(channels);
  // Only 1 and 2 channels get a named port type; other counts carry null.
  info->port_type = channels == 1 ? CLAP_PORT_MONO : (channels == 2 ? CLAP_PORT_STEREO : nullptr);
  // In-place pairing is offered only when input and output have the same nonzero channel count.
  const bool paired = io.mNInputs == io.mNOutputs && io.mNInputs > 0;
  info->in_place_pair = paired ? 0 : CLAP_INVALID_ID;
  return true;
}

uint32_t IPlugCLAP::audioPortsConfigCount() const { return static_cast<uint32_t>(NIOConfigs()); }

bool IPlugCLAP::audioPortsGetConfig(uint32_t index, clap_audio_ports_config_t* config) const
{
  if (!config || index >= audioPortsConfigCount())
    return false;
  const ChannelIOConfig& io = GetIOConfig(static_cast<int>(index));
  std::memset(config, 0, sizeof(*config));
  config->id = index;
  char name[CLAP_NAME_SIZE];
  // Named by channel counts, such as "2-2" or "1-2".
  std::snprintf(name, sizeof(name), "%d-%d", io.mNInputs, io.mNOutputs);
  CopyString(config->name, sizeof(config->name), name);
  auto portType = [](int channels) -> const char* {
    return channels == 1 ? CLAP_PORT_MONO : (channels == 2 ? CLAP_PORT_STEREO : nullptr);
  };
  config->input_port_count = io.mNInputs > 0 ? 1 : 0;
  config->output_port_count = io.mNOutputs > 0 ? 1 : 0;
  config->has_main_input = io.mNInputs > 0;
  config->main_input_channel_count = static_cast<uint32_t>(io.mNInputs);
  config->main_input_port_type = portType(io.mNInputs);
  config->has_main_output = io.mNOutputs > 0;
  config->main_output_channel_count = static_cast<uint32_t>(io.mNOutputs);
  config->main_output_port_type = portType(io.mNOutputs);
  return true;
}

bool IPlugCLAP::audioPortsSetConfig(clap_id configId)
{
  // The layout can change only while inactive, because activate and process read the selection.
  if (isActive() || configId >= audioPortsConfigCount())
    return false;
  mSelectedIOConfig = static_cast<int>(configId);
  return true;
}

uint32_t IPlugCLAP::latencyGet() const
{
  // A negative latency is reported as 0.
  return GetLatency() > 0 ? static_cast<uint32_t>(GetLatency()) : 0;
}

bool IPlugCLAP::renderSet(clap_plugin_render_mode mode)
{
  // Only realtime and offline are accepted; the mode is stored and nothing else changes.
  if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
    return false;
  mRenderMode = mode;
  return true;
}

// ---------------------------------------------------------------------------
// Editor gestures towards the host

void IPlugCLAP::BeginInformHostOfParamChange(int paramIdx)
{
  // Queued rather than sent; when the host is not processing it is asked for a flush, where
  // paramsFlush drains the queue.
  mHostParamQueue.Push({CLAP_EVENT_PARAM_GESTURE_BEGIN, paramIdx, 0.0});
  if (!isProcessing())
    mHostProxy.requestFlush();
}

void IPlugCLAP::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  const IParam* param = GetParam(paramIdx);
  // The value the host expects: the normalised one for doubles, the stored plain value for stepped
  // kinds.
  const double hostValue =
    param->Type() == IParam::kTypeDouble ? normalizedValue : param->Value();
  mHostParamQueue.Push({CLAP_EVENT_PARAM_VALUE, paramIdx, hostValue});
  if (!isProcessing())
    mHostProxy.requestFlush();
}

void IPlugCLAP::EndInformHostOfParamChange(int paramIdx)
{
  mHostParamQueue.Push({CLAP_EVENT_PARAM_GESTURE_END, paramIdx, 0.0});
  if (!isProcessing())
    mHostProxy.requestFlush();
}

// ---------------------------------------------------------------------------
// GUI

bool IPlugCLAP::guiIsApiSupported(const char* api, bool isFloating) const
{
  // Only the platform's embedded window API is supported; floating windows are refused.
  return api && !isFloating && !std::strcmp(api, kWindowApi);
}

bool IPlugCLAP::guiGetPreferredApi(const char** api, bool* isFloating) const
{
  if (!api || !isFloating)
    return false;
  *api = kWindowApi;
  *isFloating = false;
  return true;
}

bool IPlugCLAP::guiCreate(const char* api, bool isFloating)
{
  if (!guiIsApiSupported(api, isFloating) || !EditorAvailable())
    return false;
  // Creating the GUI only records it; the editor is built when the host supplies a parent in
  // guiSetParent.
  mGuiCreated = true;
  return true;
}

void IPlugCLAP::guiDestroy()
{
  if (mWindowAttached)
    CloseWindow();
  mWindowAttached = false;
  mGuiCreated = false;
  // A pending view-lost report is dropped, so onMainThread never reports on a GUI that no longer
  // exists.
  mViewLostPending = false;
}

bool IPlugCLAP::guiSetScale(double scale)
{
  // !(scale > 0.0) also rejects NaN.
  if (!mGuiCreated || !(scale > 0.0) || !std::isfinite(scale))
    return false;
  return SetScreenScale(scale);
}

bool IPlugCLAP::guiGetSize(uint32_t* width, uint32_t* height) const
{
  if (!width || !height)
    return false;
  *width = static_cast<uint32_t>(std::max(GetEditorWidth(), 0));
  *height = static_cast<uint32_t>(std::max(GetEditorHeight(), 0));
  return true;
}

bool IPlugCLAP::guiCanResize() const { return GetHostResizeEnabled(); }

bool IPlugCLAP::guiGetResizeHints(clap_gui_resize_hints_t* hints) const
{
  if (!hints || !guiCanResize())
    return false;
  hints->can_resize_horizontally = true;
  hints->can_resize_vertically = true;
  hints->preserve_aspect_ratio = false;
  hints->aspect_ratio_width = 0;
  hints->aspect_ratio_height = 0;
  return true;
}

bool IPlugCLAP::guiAdjustSize(uint32_t* width, uint32_t* height) const
{
  if (!width || !height || !guiCanResize())
    return false;
  // Capped at 65536 before the int conversion; ConstrainEditorResize then adjusts the pair in
  // place.
  int w = static_cast<int>(std::min<uint32_t>(*width, 1u << 16));
  int h = static_cast<int>(std::min<uint32_t>(*height, 1u << 16));
  ConstrainEditorResize(w, h);
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return true;
}

bool IPlugCLAP::guiSetSize(uint32_t width, uint32_t height)
{
  // Zero sizes and sizes above 65536 are refused.
  if (width == 0 || height == 0 || width > (1u << 16) || height > (1u << 16))
    return false;
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  if (!mWindowAttached)
  {
    // Applied once, right after the window opens.
    mHasPendingHostSize = true;
    mPendingHostWidth = width;
    mPendingHostHeight = height;
    return true;
  }
  if (w == GetEditorWidth() && h == GetEditorHeight())
    return true; // our own request coming back, or nothing new
  // The editor reports the size its view takes (a size it cannot show is
  // clamped to its limits); only that size counts as set.
  OnParentWindowResize(w, h);
  // If the editor clamped the request, false tells the host its size was not taken; guiGetSize
  // reports the size in use.
  return w == GetEditorWidth() && h == GetEditorHeight();
}

bool IPlugCLAP::guiSetParent(const clap_window_t* window)
{
  // The parent must use the same window API the GUI was created for.
  if (!mGuiCreated || !window || !window->api || std::strcmp(window->api, kWindowApi) != 0)
    return false;
  // Setting a new parent closes the previous window first, so one editor window exists at a time.
  if (mWindowAttached)
  {
    CloseWindow();
    mWindowAttached = false;
  }
#if defined(__APPLE__) || defined(_WIN32)
  void* parent = window->ptr;
#else
  // On X11 the parent is a window id, carried to the editor as a pointer-sized value.
  void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(window->x11));
#endif
  // The editor is built here (graphics, bitmaps, controls): a failure is
  // reported to the host as a refused parent, never as an exception.
  bool opened = false;
  try
  {
    opened = OpenWindow(parent) != nullptr;
  }
  catch (...)
  {
    // CloseWindow tidies what a throwing OpenWindow left before the parent is refused.
    CloseWindow();
  }
  if (!opened)
    return false;
  mWindowAttached = true;
  // A size the host set before the window existed is applied now through the normal guiSetSize
  // path.
  if (mHasPendingHostSize)
  {
    mHasPendingHostSize = false;
    guiSetSize(mPendingHostWidth, mPendingHostHeight);
  }
  return true;
}

bool IPlugCLAP::guiSetTransient(const clap_window_t* /*window*/) { return false; }

void IPlugCLAP::guiSuggestTitle(const char* /*title*/) {}

// Before set_parent there is no window yet; it is mapped when it opens.
bool IPlugCLAP::guiShow() { return mGuiCreated && (!mWindowAttached || ShowEditorWindow(true)); }

// Both show and hide fail unless a GUI was created.
bool IPlugCLAP::guiHide() { return mGuiCreated && (!mWindowAttached || ShowEditorWindow(false)); }

bool IPlugCLAP::EditorResize(int viewWidth, int viewHeight)
{
  if (viewWidth <= 0 || viewHeight <= 0)
    return false;
  // The same size again needs no request to the host.
  if (viewWidth == GetEditorWidth() && viewHeight == GetEditorHeight())
    return true;
  // Recorded first, so the host's echo of this request is recognised.
  SetEditorSize(viewWidth, viewHeight);
  // Without a created GUI or the host's gui extension only the recorded size changes, which
  // guiGetSize reports.
  if (mGuiCreated && mHostProxy.canUseGui())
    mHostProxy.gui()->request_resize(mHostProxy.host(), static_cast<uint32_t>(viewWidth),
                                     static_cast<uint32_t>(viewHeight));
  return true;
}

// ---------------------------------------------------------------------------
// Timers and file descriptors

void IPlugCLAP::timerOnTimer(clap_id timerId)
{
  // The idle timer drives OnTimer; other ids are looked up among the editor's timers, and unknown
  // ids are ignored.
  if (timerId == CLAP_INVALID_ID)
    return;
  if (timerId == mIdleTimerId)
  {
    OnTimer();
    return;
  }
  auto it = mEditorTimers.find(timerId);
  if (it == mEditorTimers.end())
    return;
  try
  {
    std::function<void()> fn = it->second; // the callback may unregister itself
    fn();
  }
  catch (...)
  {
    // A failed tick is skipped; the next one tries again.
  }
}

void IPlugCLAP::posixFdOnFd(int fd, clap_posix_fd_flags_t /*flags*/)
{
  // The flags are not read: RegisterFd asks the host only for read readiness.
  auto it = mEditorFds.find(fd);
  if (it == mEditorFds.end())
    return;
  try
  {
    std::function<void()> fn = it->second; // the callback may unregister itself
    fn();
  }
  catch (...)
  {
    // Nothing may unwind into the host; the next wake-up tries again.
  }
}

bool IPlugCLAP::EditorHost::RegisterTimer(uint32_t periodMs, std::function<void()> fn,
                                          uint32_t* timerId)
{
  // Refused before init or without timer support; a host that returns an invalid id also counts as
  // a failure.
  if (!fn || !mPlug.isInitialized() || !mPlug.mHostProxy.canUseTimerSupport())
    return false;
  clap_id id = CLAP_INVALID_ID;
  if (!mPlug.mHostProxy.timerSupport()->register_timer(mPlug.mHostProxy.host(), periodMs, &id) ||
      id == CLAP_INVALID_ID)
    return false;
  // Stored only after the host accepted the timer, so every map entry has a host registration to
  // undo.
  mPlug.mEditorTimers[id] = std::move(fn);
  if (timerId)
    *timerId = id;
  return true;
}

void IPlugCLAP::EditorHost::UnregisterTimer(uint32_t timerId)
{
  auto it = mPlug.mEditorTimers.find(timerId);
  if (it == mPlug.mEditorTimers.end())
    return;
  // Only ids in the map are unregistered, so this can never remove the idle timer.
  mPlug.mEditorTimers.erase(it);
  if (mPlug.mHostProxy.canUseTimerSupport())
    mPlug.mHostProxy.timerSupport()->unregister_timer(mPlug.mHostProxy.host(), timerId);
}

bool IPlugCLAP::EditorHost::RegisterFd(int fd, std::function<void()> onReadable)
{
  if (fd < 0 || !onReadable || !mPlug.isInitialized() || !mPlug.mHostProxy.canUsePosixFdSupport())
    return false;
  if (!mPlug.mHostProxy.posixFdSupport()->register_fd(mPlug.mHostProxy.host(), fd,
                                                       CLAP_POSIX_FD_READ))
    return false;
  // A second registration of the same fd replaces its callback.
  mPlug.mEditorFds[fd] = std::move(onReadable);
  return true;
}

void IPlugCLAP::EditorHost::UnregisterFd(int fd)
{
  auto it = mPlug.mEditorFds.find(fd);
  if (it == mPlug.mEditorFds.end())
    return;
  mPlug.mEditorFds.erase(it);
  if (mPlug.mHostProxy.canUsePosixFdSupport())
    mPlug.mHostProxy.posixFdSupport()->unregister_fd(mPlug.mHostProxy.host(), fd);
}

// Told from inside the editor's timer or fd callback, where the host must not
// destroy the GUI yet: the host hears it on its next main-thread callback.
void IPlugCLAP::EditorHost::ReportViewLost()
{
  // Repeated reports before the host's callback collapse into one; without a created GUI there is
  // nothing to close.
  if (mPlug.mViewLostPending || !mPlug.mGuiCreated)
    return;
  mPlug.mViewLostPending = true;
  mPlug.mHostProxy.requestCallback();
}

bool IPlugCLAP::EditorHost::RequestResize(uint32_t width, uint32_t height)
{
  // Capped at 65536 before the int conversion; EditorResize refuses zero and records the size
  // before asking the host.
  return mPlug.EditorResize(static_cast<int>(std::min<uint32_t>(width, 1u << 16)),
                            static_cast<int>(std::min<uint32_t>(height, 1u << 16)));
}

bool IPlugCLAP::EditorHost::Log(const char* message)
{
  if (!mPlug.mHostProxy.canUseLog())
    return false;
  // Every editor message goes to the host's log at warning level.
  mPlug.mHostProxy.log(CLAP_LOG_WARNING, message);
  return true;
}

} // namespace iplug
