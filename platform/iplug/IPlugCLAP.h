#pragma once
// The CLAP wrapper: answers every host call of an instance. It converts host
// buffers (32- or 64-bit, in-place or not) to double channel pointers of the
// selected layout, applies a block's host parameter events before the block
// and calls ProcessBlock once per host block (a block longer than the
// maximum given at activation in chunks of that size), carries editor
// gestures to the host as begin/value/end events, saves and loads the state,
// loads presets by key, runs the 20 ms idle timer and plumbs the editor to
// the host's gui, timer and fd services.
// Audio thread (process, reset, flush while processing): no allocation, no
// lock, no exception; every buffer is sized at activation.

#include "ClapPluginHelpers.h"
#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace iplug
{

class IPlugCLAP : public IPlugAPIBase, public IPlugProcessor, public clap::helpers::Plugin
{
public:
  IPlugCLAP(const InstanceInfo& info, const Config& config);
  ~IPlugCLAP() override;

  bool IsMainThread() const override;
  bool IsPresetDiscovery() const { return mPresetDiscovery; }

  // Preset-load extension: location kind plugin, null location, a load key
  // of decimal digits without leading zero naming a made slot.
  bool presetLoadFromLocation(uint32_t locationKind, const char* location, const char* loadKey);

  // Editor size towards the host.
  bool EditorResize(int viewWidth, int viewHeight) override;
  // The host set the window size (echo of our own request ignored); true
  // only when the editor's view took exactly that size.
  bool guiSetSize(uint32_t width, uint32_t height);
  bool HostSizePending() const override { return mHasPendingHostSize; }

  // Index of the selected channel layout (from the Config string).
  int GetSelectedIOConfig() const { return mSelectedIOConfig; }

protected:
  // clap::helpers::Plugin
  bool init() override;
  bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) override;
  void deactivate() override;
  bool startProcessing() override;
  void stopProcessing() override;
  void reset() override;
  clap_process_status process(const clap_process_t* process) override;
  const void* extension(const char* id) override;
  void onMainThread() override;
  void beforeDestroy() override;

  // IPlugAPIBase: editor gestures queued for the host.
  void BeginInformHostOfParamChange(int paramIdx) override;
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChange(int paramIdx) override;

private:
  friend struct IPlugCLAPExtensions;

  // A gesture or value change made in the editor, on its way to the host.
  struct HostParamChange
  {
    uint16_t mEventType; // CLAP_EVENT_PARAM_GESTURE_BEGIN / _VALUE / _GESTURE_END
    int mParamIdx;       // parameter index = host id
    double mValue;       // host value (normalised for double parameters)
  };

  // Single-producer (main thread) single-consumer (process or flush) ring.
  class HostParamQueue
  {
  public:
    explicit HostParamQueue(int capacity);
    bool Push(const HostParamChange& change);
    // The oldest change stays queued until Pop.
    bool Peek(HostParamChange& change) const;
    void Pop();

  private:
    std::unique_ptr<HostParamChange[]> mSlots; // capacity + 1 slots
    int mNSlots;                                // capacity + 1
    std::atomic<int> mWrite{0};                 // next slot to fill
    std::atomic<int> mRead{0};                  // oldest waiting slot
  };

  // Host services for the editor.
  class EditorHost : public IEditorHost
  {
  public:
    explicit EditorHost(IPlugCLAP& plug) : mPlug(plug) {}
    bool RegisterTimer(uint32_t periodMs, std::function<void()> fn, uint32_t* timerId) override;
    void UnregisterTimer(uint32_t timerId) override;
    bool RegisterFd(int fd, std::function<void()> onReadable) override;
    void UnregisterFd(int fd) override;
    bool RequestResize(uint32_t width, uint32_t height) override;
    bool Log(const char* message) override;
    void ReportViewLost() override;

  private:
    IPlugCLAP& mPlug; // the wrapper that owns this object
  };

public:
  // Host value <-> plain value: double parameters travel normalised, the
  // stepped kinds with their plain range.
  double ToHostValue(int paramIdx, double plainValue) const;
  double FromHostValue(int paramIdx, double hostValue) const;

  // Extension bodies, reached through the static tables.
  uint32_t paramsCount() const;
  bool paramsInfo(uint32_t paramIndex, clap_param_info_t* info) const;
  bool paramsValue(clap_id paramId, double* value) const;
  bool paramsValueToText(clap_id paramId, double value, char* display, uint32_t size) const;
  bool paramsTextToValue(clap_id paramId, const char* display, double* value) const;
  void paramsFlush(const clap_input_events_t* in, const clap_output_events_t* out);
  bool stateSave(const clap_ostream_t* stream);
  bool stateLoad(const clap_istream_t* stream);
  uint32_t audioPortsCount(bool isInput) const;
  bool audioPortsInfo(uint32_t index, bool isInput, clap_audio_port_info_t* info) const;
  uint32_t audioPortsConfigCount() const;
  bool audioPortsGetConfig(uint32_t index, clap_audio_ports_config_t* config) const;
  bool audioPortsSetConfig(clap_id configId);
  uint32_t latencyGet() const;
  uint32_t tailGet() const { return 0; }
  bool renderHasHardRealtimeRequirement() const { return false; }
  bool renderSet(clap_plugin_render_mode mode);
  bool guiIsApiSupported(const char* api, bool isFloating) const;
  bool guiGetPreferredApi(const char** api, bool* isFloating) const;
  bool guiCreate(const char* api, bool isFloating);
  void guiDestroy();
  bool guiSetScale(double scale);
  bool guiGetSize(uint32_t* width, uint32_t* height) const;
  bool guiCanResize() const;
  bool guiGetResizeHints(clap_gui_resize_hints_t* hints) const;
  bool guiAdjustSize(uint32_t* width, uint32_t* height) const;
  bool guiSetParent(const clap_window_t* window);
  bool guiSetTransient(const clap_window_t* window);
  void guiSuggestTitle(const char* title);
  bool guiShow();
  bool guiHide();
  void timerOnTimer(clap_id timerId);
  void posixFdOnFd(int fd, clap_posix_fd_flags_t flags);

  bool IsGuiCreated() const { return mGuiCreated; }
  bool IsWindowAttached() const { return mWindowAttached; }
  clap_plugin_render_mode GetRenderMode() const { return mRenderMode; }

private:
  // Applies one host event at sample offset; parameter values only.
  void ApplyHostEvent(const clap_event_header_t* event, int sampleOffset);
  // Sends queued editor gestures to the host; what the host's list refuses
  // (or all, without a list) waits for the next block or flush.
  void DrainHostParamQueue(const clap_output_events_t* out);
  // Renders frames [offset, offset + nFrames) of the host buffers.
  void RenderChunk(const clap_process_t* process, uint32_t offset, uint32_t nFrames);
  // Refreshes the connection flags from the host buffers of this block.
  void UpdateConnections(const clap_process_t* process);
  // Host told of values changed by a load: rescan now (main thread) or later.
  void TellHostValuesChanged();

  bool mPresetDiscovery;                     // throw-away instance of the preset provider
  EditorHost mEditorHostImpl;                // what mEditorHost points at
  HostParamQueue mHostParamQueue;            // editor gestures towards the host
  int mSelectedIOConfig;                     // index into the channel layouts
  clap_plugin_render_mode mRenderMode = CLAP_RENDER_REALTIME; // host's render mode
  clap_id mIdleTimerId = CLAP_INVALID_ID;    // the 20 ms idle timer, if registered
  std::atomic<bool> mRescanPending{false};   // a load happened off the main thread

  // Audio buffers, sized at activation.
  int mMaxFrames = 0;                        // frames per chunk
  std::vector<std::vector<sample>> mInBuffers;  // per input channel of the widest layout
  std::vector<std::vector<sample>> mOutBuffers; // per output channel of the widest layout
  std::vector<sample*> mInPtrs;              // pointers handed to ProcessBlock
  std::vector<sample*> mOutPtrs;             // pointers handed to ProcessBlock

  // State load scratch (main thread).
  std::vector<uint8_t> mStateBuffer;         // StateSize() + 1 bytes

  // Editor.
  bool mGuiCreated = false;                  // gui create succeeded, destroy not yet called
  bool mWindowAttached = false;              // set_parent opened the window
  bool mHasPendingHostSize = false;          // host set a size before the window existed
  uint32_t mPendingHostWidth = 0;            // that size
  uint32_t mPendingHostHeight = 0;
  bool mViewLostPending = false;             // the view is lost; the host hears it at on_main_thread
  std::map<clap_id, std::function<void()>> mEditorTimers; // host timer id -> editor callback
  std::map<int, std::function<void()>> mEditorFds;        // fd -> editor callback
};

} // namespace iplug
