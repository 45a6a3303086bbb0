#pragma once
// The CLAP side of an instance: the clap_plugin record handed to the host
// (plugin_data leads back to this object) with trampolines that keep the
// standard's lifecycle (init once; activate only when initialised and
// inactive; processing only while active; destroy stops processing and
// deactivates first when the host forgot), and a proxy over the host's
// extensions, queried once at init.

#include "clap/clap.h"

#include <atomic>

namespace clap
{
namespace helpers
{

class HostProxy
{
public:
  explicit HostProxy(const clap_host_t* host) : mHost(host) {}

  // Queries the host's extensions; call from the plug-in's init.
  void init();
  const clap_host_t* host() const { return mHost; }

  const clap_host_params_t* params() const { return mParams; }
  const clap_host_state_t* state() const { return mState; }
  const clap_host_gui_t* gui() const { return mGui; }
  const clap_host_timer_support_t* timerSupport() const { return mTimerSupport; }
  const clap_host_posix_fd_support_t* posixFdSupport() const { return mPosixFdSupport; }
  const clap_host_thread_check_t* threadCheck() const { return mThreadCheck; }
  const clap_host_log_t* logExt() const { return mLog; }
  const clap_host_preset_load_t* presetLoad() const { return mPresetLoad; }
  const clap_host_latency_t* latency() const { return mLatency; }

  bool canUseParams() const { return mParams && mParams->rescan && mParams->request_flush; }
  bool canUseTimerSupport() const
  {
    return mTimerSupport && mTimerSupport->register_timer && mTimerSupport->unregister_timer;
  }
  bool canUsePosixFdSupport() const
  {
    return mPosixFdSupport && mPosixFdSupport->register_fd && mPosixFdSupport->unregister_fd;
  }
  bool canUseThreadCheck() const
  {
    return mThreadCheck && mThreadCheck->is_main_thread && mThreadCheck->is_audio_thread;
  }
  bool canUseGui() const { return mGui && mGui->request_resize; }
  bool canUseLog() const { return mLog && mLog->log; }

  void requestCallback() const;
  void requestFlush() const;
  void paramsRescan(clap_param_rescan_flags flags) const;
  // Main thread only.
  void log(clap_log_severity severity, const char* msg) const;

private:
  const void* extension(const char* id) const;

  const clap_host_t* mHost;                                   // the creating host, may be null
  const clap_host_params_t* mParams = nullptr;                // "clap.params"
  const clap_host_state_t* mState = nullptr;                  // "clap.state"
  const clap_host_gui_t* mGui = nullptr;                      // "clap.gui"
  const clap_host_timer_support_t* mTimerSupport = nullptr;   // "clap.timer-support"
  const clap_host_posix_fd_support_t* mPosixFdSupport = nullptr; // "clap.posix-fd-support"
  const clap_host_thread_check_t* mThreadCheck = nullptr;     // "clap.thread-check"
  const clap_host_log_t* mLog = nullptr;                      // "clap.log"
  const clap_host_preset_load_t* mPresetLoad = nullptr;       // "clap.preset-load/2" or its draft
  const clap_host_latency_t* mLatency = nullptr;              // "clap.latency"
};

class Plugin
{
public:
  virtual ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const clap_plugin_t* clapPlugin() const { return &mPlugin; }
  // The instance behind a record, or null for a record that is not ours.
  static Plugin* from(const clap_plugin_t* plugin);

  bool isInitialized() const { return mInitialized; }
  bool isActive() const { return mActive; }
  bool isProcessing() const { return mProcessing.load(std::memory_order_acquire); }

protected:
  Plugin(const clap_plugin_descriptor_t* desc, const clap_host_t* host);

  virtual bool init() { return true; }
  virtual bool activate(double /*sampleRate*/, uint32_t /*minFrames*/, uint32_t /*maxFrames*/)
  {
    return true;
  }
  virtual void deactivate() {}
  virtual bool startProcessing() { return true; }
  virtual void stopProcessing() {}
  virtual void reset() {}
  virtual clap_process_status process(const clap_process_t* /*process*/)
  {
    return CLAP_PROCESS_SLEEP;
  }
  virtual const void* extension(const char* /*id*/) { return nullptr; }
  virtual void onMainThread() {}
  // Runs at host destroy before the object is deleted (processing already
  // stopped, deactivated): the place to close an editor the host left open.
  virtual void beforeDestroy() {}

  HostProxy mHostProxy; // the host's extensions

private:
  static bool CLAP_ABI clapInit(const clap_plugin_t* plugin);
  static void CLAP_ABI clapDestroy(const clap_plugin_t* plugin);
  static bool CLAP_ABI clapActivate(const clap_plugin_t* plugin, double sampleRate,
                                    uint32_t minFrames, uint32_t maxFrames);
  static void CLAP_ABI clapDeactivate(const clap_plugin_t* plugin);
  static bool CLAP_ABI clapStartProcessing(const clap_plugin_t* plugin);
  static void CLAP_ABI clapStopProcessing(const clap_plugin_t* plugin);
  static void CLAP_ABI clapReset(const clap_plugin_t* plugin);
  static clap_process_status CLAP_ABI clapProcess(const clap_plugin_t* plugin,
                                                  const clap_process_t* process);
  static const void* CLAP_ABI clapExtension(const clap_plugin_t* plugin, const char* id);
  static void CLAP_ABI clapOnMainThread(const clap_plugin_t* plugin);

  clap_plugin_t mPlugin;               // the record the host holds
  bool mInitialized = false;           // init succeeded
  bool mActive = false;                // between activate and deactivate
  std::atomic<bool> mProcessing{false}; // between start and stop processing
};

} // namespace helpers
} // namespace clap
