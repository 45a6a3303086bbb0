/*
 * Adapts CLAP's C callbacks to a C++ object. The constructor fills the clap_plugin record with
 * static trampolines and points plugin_data at this object. Each trampoline recovers the object
 * with from() and checks the lifecycle flags before calling a virtual hook. HostProxy caches the
 * host's extension tables at init, so later calls need only a null check.
 */
#include "ClapPluginHelpers.h"

#include <cstring>

namespace clap
{
namespace helpers
{

const void* HostProxy::extension(const char* id) const
{
  // A null host, or one without get_extension, gives null, so every cached table stays null.
  if (!mHost || !mHost->get_extension)
    return nullptr;
  return mHost->get_extension(mHost, id);
}

void HostProxy::init()
{
  mParams = static_cast<const clap_host_params_t*>(extension(CLAP_EXT_PARAMS));
  mState = static_cast<const clap_host_state_t*>(extension(CLAP_EXT_STATE));
  mGui = static_cast<const clap_host_gui_t*>(extension(CLAP_EXT_GUI));
  mTimerSupport = static_cast<const clap_host_timer_support_t*>(extension(CLAP_EXT_TIMER_SUPPORT));
  mPosixFdSupport =
    static_cast<const clap_host_posix_fd_support_t*>(extension(CLAP_EXT_POSIX_FD_SUPPORT));
  mThreadCheck = static_cast<const clap_host_thread_check_t*>(extension(CLAP_EXT_THREAD_CHECK));
  mLog = static_cast<const clap_host_log_t*>(extension(CLAP_EXT_LOG));
  mPresetLoad = static_cast<const clap_host_preset_load_t*>(extension(CLAP_EXT_PRESET_LOAD));
  // The compat id is tried only when the primary preset-load extension is absent.
  if (!mPresetLoad)
    mPresetLoad =
      static_cast<const clap_host_preset_load_t*>(extension(CLAP_EXT_PRESET_LOAD_COMPAT));
  mLatency = static_cast<const clap_host_latency_t*>(extension(CLAP_EXT_LATENCY));
}

void HostProxy::requestCallback() const
{
  if (mHost && mHost->request_callback)
    mHost->request_callback(mHost);
}

void HostProxy::requestFlush() const
{
  if (mParams && mParams->request_flush)
    mParams->request_flush(mHost);
}

void HostProxy::paramsRescan(clap_param_rescan_flags flags) const
{
  if (mParams && mParams->rescan)
    mParams->rescan(mHost, flags);
}

void HostProxy::log(clap_log_severity severity, const char* msg) const
{
  if (mLog && mLog->log)
    mLog->log(mHost, severity, msg);
}

Plugin::Plugin(const clap_plugin_descriptor_t* desc, const clap_host_t* host) : mHostProxy(host)
{
  // Zeroing first leaves any field not assigned below null.
  std::memset(&mPlugin, 0, sizeof(mPlugin));
  mPlugin.desc = desc;
  mPlugin.plugin_data = this;
  mPlugin.init = clapInit;
  mPlugin.destroy = clapDestroy;
  mPlugin.activate = clapActivate;
  mPlugin.deactivate = clapDeactivate;
  mPlugin.start_processing = clapStartProcessing;
  mPlugin.stop_processing = clapStopProcessing;
  mPlugin.reset = clapReset;
  mPlugin.process = clapProcess;
  mPlugin.get_extension = clapExtension;
  mPlugin.on_main_thread = clapOnMainThread;
}

Plugin::~Plugin() = default;

Plugin* Plugin::from(const clap_plugin_t* plugin)
{
  if (!plugin || !plugin->plugin_data)
    return nullptr;
  Plugin* self = static_cast<Plugin*>(plugin->plugin_data);
  // plugin_data alone is not relied on: the record must be this object's own mPlugin. A foreign
  // record with plugin_data set gives null.
  return &self->mPlugin == plugin ? self : nullptr;
}

bool Plugin::clapInit(const clap_plugin_t* plugin)
{
  Plugin* self = from(plugin);
  if (!self)
    return false;
  if (self->mInitialized)
    return true; // a second init changes nothing
  // Extensions are queried before the subclass's init, so init can already use mHostProxy.
  self->mHostProxy.init();
  self->mInitialized = self->init();
  return self->mInitialized;
}

void Plugin::clapDestroy(const clap_plugin_t* plugin)
{
  Plugin* self = from(plugin);
  if (!self)
    return;
  // Teardown mirrors setup: stop processing, deactivate, run the subclass hook, then delete. The
  // record lives inside the object, so it is gone afterwards.
  if (self->isProcessing())
    clapStopProcessing(plugin);
  if (self->mActive)
    clapDeactivate(plugin);
  self->beforeDestroy();
  delete self;
}

bool Plugin::clapActivate(const clap_plugin_t* plugin, double sampleRate, uint32_t minFrames,
                          uint32_t maxFrames)
{
  Plugin* self = from(plugin);
  if (!self || !self->mInitialized || self->mActive)
    return false;
  // Rejects a non-positive or NaN sample rate (the negated comparison is true for NaN), a zero
  // maximum, and a minimum above the maximum, such as 512 over 256.
  if (!(sampleRate > 0.0) || maxFrames == 0 || minFrames > maxFrames)
    return false;
  self->mActive = self->activate(sampleRate, minFrames, maxFrames);
  return self->mActive;
}

void Plugin::clapDeactivate(const clap_plugin_t* plugin)
{
  Plugin* self = from(plugin);
  if (!self || !self->mActive)
    return;
  if (self->isProcessing())
    clapStopProcessing(plugin);
  self->deactivate();
  self->mActive = false;
}

bool Plugin::clapStartProcessing(const clap_plugin_t* plugin)
{
  Plugin* self = from(plugin);
  if (!self || !self->mActive)
    return false;
  if (self->isProcessing())
    return true;
  if (!self->startProcessing())
    return false;
  // Set only after startProcessing succeeds, with release order, so a thread reading it with
  // acquire in isProcessing sees what the hook wrote.
  self->mProcessing.store(true, std::memory_order_release);
  return true;
}

void Plugin::clapStopProcessing(const clap_plugin_t* plugin)
{
  Plugin* self = from(plugin);
  if (!self || !self->isProcessing())
    return;
  self->stopProcessing();
  self->mProcessing.store(false, std::memory_order_release);
}

void Plugin::clapReset(const clap_plugin_t* plugin)
{
  Plugin* self = from(plugin);
  if (!self || !self->mActive)
    return;
  self->reset();
}

clap_process_status Plugin::clapProcess(const clap_plugin_t* plugin, const clap_process_t* process)
{
  Plugin* self = from(plugin);
  // Processing runs only while the plugin is both active and processing; otherwise the host gets
  // an error status.
  if (!self || !process || !self->mActive || !self->isProcessing())
    return CLAP_PROCESS_ERROR;
  return self->process(process);
}

const void* Plugin::clapExtension(const clap_plugin_t* plugin, const char* id)
{
  Plugin* self = from(plugin);
  if (!self || !id)
    return nullptr;
  return self->extension(id);
}

void Plugin::clapOnMainThread(const clap_plugin_t* plugin)
{
  Plugin* self = from(plugin);
  // Ignored until init has succeeded.
  if (!self || !self->mInitialized)
    return;
  self->onMainThread();
}

} // namespace helpers
} // namespace clap
