/*
 * Implements the host record and host extensions that one plug-in instance calls, and the
 * main-thread pump that drives its timers and descriptors. Each extension is a static table of
 * static functions that get back to their ClapHost through `host_data`. Callbacks checked with
 * MainThreadOnly do nothing but count a misuse when called on another thread; the registration
 * calls among them return false. Timer and fd registrations fill vectors that PumpMainThread
 * reads: it waits until the earliest deadline, then delivers ready fds, due timers and a requested
 * `on_main_thread`, in that order. Flags that may be set from any thread are atomics that the
 * caller reads.
 */
#include "ClapHost.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// Shared by every instance: the functions find their host through `host_data`, so one table serves
// any number of hosts.
const clap_host_thread_check_t ClapHost::kThreadCheck{&ClapHost::CheckMainThread,
                                                      &ClapHost::CheckAudioThread};
const clap_host_timer_support_t ClapHost::kTimerSupport{&ClapHost::RegisterTimer, &ClapHost::UnregisterTimer};
const clap_host_posix_fd_support_t ClapHost::kPosixFdSupport{&ClapHost::RegisterFd, &ClapHost::ModifyFd,
                                                             &ClapHost::UnregisterFd};
const clap_host_gui_t ClapHost::kGui{&ClapHost::GuiResizeHintsChanged, &ClapHost::GuiRequestResize,
                                     &ClapHost::GuiRequestShow, &ClapHost::GuiRequestHide,
                                     &ClapHost::GuiClosed};
const clap_host_params_t ClapHost::kParams{&ClapHost::ParamsRescan, &ClapHost::ParamsClear,
                                           &ClapHost::ParamsRequestFlush};
const clap_host_state_t ClapHost::kState{&ClapHost::StateMarkDirty};
const clap_host_latency_t ClapHost::kLatency{&ClapHost::LatencyChanged};
const clap_host_audio_ports_t ClapHost::kAudioPorts{&ClapHost::AudioPortsIsRescanFlagSupported,
                                                    &ClapHost::AudioPortsRescan};
const clap_host_preset_load_t ClapHost::kPresetLoad{&ClapHost::PresetLoadOnError,
                                                    &ClapHost::PresetLoadLoaded};
const clap_host_log_t ClapHost::kLog{&ClapHost::Log};

// A default `std::thread::id` stands for no thread, so IsAudioThread is false until SetAudioThread
// names one.
ClapHost::ClapHost() : mMainThread(std::this_thread::get_id()), mAudioThread(std::thread::id())
{
  mHost.clap_version = CLAP_VERSION;
  // From casts this back, so every callback reaches the ClapHost that built the record.
  mHost.host_data = this;
  mHost.name = "moxbar clap-host";
  mHost.vendor = "Moxbar project";
  mHost.url = "";
  mHost.version = "1.0.0";
  mHost.get_extension = &ClapHost::GetExtension;
  mHost.request_restart = &ClapHost::RequestRestart;
  mHost.request_process = &ClapHost::RequestProcess;
  mHost.request_callback = &ClapHost::RequestCallback;
}

ClapHost* ClapHost::From(const clap_host_t* host)
{
  return static_cast<ClapHost*>(host->host_data);
}

// A plain string compare over the table; both preset-load ids map to the same table. A null id
// returns null before strcmp could read it.
const void* ClapHost::GetExtension(const clap_host_t*, const char* id)
{
  if (!id)
    return nullptr;
  struct Known
  {
    const char* mId;
    const void* mExtension;
  };
  static const Known kKnown[] = {
      {CLAP_EXT_THREAD_CHECK, &kThreadCheck},
      {CLAP_EXT_TIMER_SUPPORT, &kTimerSupport},
      {CLAP_EXT_POSIX_FD_SUPPORT, &kPosixFdSupport},
      {CLAP_EXT_GUI, &kGui},
      {CLAP_EXT_PARAMS, &kParams},
      {CLAP_EXT_STATE, &kState},
      {CLAP_EXT_LATENCY, &kLatency},
      {CLAP_EXT_AUDIO_PORTS, &kAudioPorts},
      {CLAP_EXT_PRESET_LOAD, &kPresetLoad},
      {CLAP_EXT_PRESET_LOAD_COMPAT, &kPresetLoad},
      {CLAP_EXT_LOG, &kLog},
  };
  for (const Known& known : kKnown)
    if (std::strcmp(known.mId, id) == 0)
      return known.mExtension;
  return nullptr;
}

void ClapHost::RequestRestart(const clap_host_t* host)
{
  // Only remembered; RestartRequested reports it.
  From(host)->mRestartRequested.store(true);
}

void ClapHost::RequestProcess(const clap_host_t*)
{
  // Rendering processes every block anyway.
}

void ClapHost::RequestCallback(const clap_host_t* host)
{
  // The pump clears this and calls `on_main_thread` once, however many requests arrived before it
  // ran.
  From(host)->mCallbackRequested.store(true);
}

bool ClapHost::CheckMainThread(const clap_host_t* host)
{
  return From(host)->IsMainThread();
}

bool ClapHost::CheckAudioThread(const clap_host_t* host)
{
  return From(host)->IsAudioThread();
}

// Any other thread counts one misuse and gets false, which the registration callbacks pass back to
// the plug-in.
bool ClapHost::MainThreadOnly()
{
  if (IsMainThread())
    return true;
  mMisuses.fetch_add(1);
  return false;
}

bool ClapHost::RegisterTimer(const clap_host_t* host, uint32_t periodMs, clap_id* timerId)
{
  ClapHost* self = From(host);
  // On another thread or with a null out-pointer no id is handed out and the counter stays.
  if (!self->MainThreadOnly() || !timerId)
    return false;
  // A period of 0 would spin the pump; the standard lets the host pick a
  // sensible minimum.
  const auto period = std::chrono::milliseconds(std::max<uint32_t>(periodMs, 1));
  *timerId = self->mNextTimerId++;
  // First due one period from now; the last-fired time starts at the clock's epoch and the fire
  // count at zero. A period of 0 ms is stored as 1 ms.
  self->mTimers.push_back({*timerId, period, std::chrono::steady_clock::now() + period, {}, 0});
  return true;
}

bool ClapHost::UnregisterTimer(const clap_host_t* host, clap_id timerId)
{
  ClapHost* self = From(host);
  if (!self->MainThreadOnly())
    return false;
  auto found = std::find_if(self->mTimers.begin(), self->mTimers.end(),
                            [timerId](const Timer& timer) { return timer.mId == timerId; });
  // An id that is not registered returns false.
  if (found == self->mTimers.end())
    return false;
  self->mTimers.erase(found);
  return true;
}

bool ClapHost::RegisterFd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags)
{
  ClapHost* self = From(host);
  if (!self->MainThreadOnly() || fd < 0)
    return false;
  // The same descriptor is refused a second time, so it appears once in the poll set.
  for (const WatchedFd& watched : self->mFds)
    if (watched.mFd == fd)
      return false;
  self->mFds.push_back({fd, flags});
  return true;
}

bool ClapHost::ModifyFd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags)
{
  ClapHost* self = From(host);
  if (!self->MainThreadOnly())
    return false;
  // Only changes a registered descriptor; an unknown one is not added.
  for (WatchedFd& watched : self->mFds)
    if (watched.mFd == fd)
    {
      watched.mFlags = flags;
      return true;
    }
  return false;
}

bool ClapHost::UnregisterFd(const clap_host_t* host, int fd)
{
  ClapHost* self = From(host);
  if (!self->MainThreadOnly())
    return false;
  auto found = std::find_if(self->mFds.begin(), self->mFds.end(),
                            [fd](const WatchedFd& watched) { return watched.mFd == fd; });
  if (found == self->mFds.end())
    return false;
  self->mFds.erase(found);
  return true;
}

void ClapHost::GuiResizeHintsChanged(const clap_host_t* host)
{
  // The hints are not used; the call only checks its thread.
  From(host)->MainThreadOnly();
}

bool ClapHost::GuiRequestResize(const clap_host_t* host, uint32_t width, uint32_t height)
{
  ClapHost* self = From(host);
  // Any thread may ask. The request is granted and remembered; a host with
  // a window takes it on the main thread and resizes (TakeResizeRequest).
  if (width == 0 || height == 0)
    return false;
  // The size is stored before the pending flag; a later request overwrites an earlier one not yet
  // taken, so only the newest is seen.
  self->mRequestedWidth.store(width);
  self->mRequestedHeight.store(height);
  self->mResizePending.store(true);
  return true;
}

bool ClapHost::TakeResizeRequest(uint32_t& width, uint32_t& height)
{
  // The exchange clears the flag, so each request is taken at most once.
  if (!mResizePending.exchange(false))
    return false;
  width = mRequestedWidth.load();
  height = mRequestedHeight.load();
  return true;
}

bool ClapHost::GuiRequestShow(const clap_host_t*)
{
  return false; // the host's editor window is shown for as long as it exists
}

bool ClapHost::GuiRequestHide(const clap_host_t*)
{
  return false;
}

void ClapHost::GuiClosed(const clap_host_t* host, bool)
{
  ClapHost* self = From(host);
  // A call from another thread leaves the closed flag unset.
  if (self->MainThreadOnly())
    self->mGuiClosed.store(true);
}

void ClapHost::ParamsRescan(const clap_host_t* host, clap_param_rescan_flags)
{
  From(host)->MainThreadOnly();
}

void ClapHost::ParamsClear(const clap_host_t* host, clap_id, clap_param_clear_flags)
{
  From(host)->MainThreadOnly();
}

void ClapHost::ParamsRequestFlush(const clap_host_t*)
{
  // Any thread. Rendering processes continuously, so queued changes are
  // flushed by the next block.
}

void ClapHost::StateMarkDirty(const clap_host_t* host)
{
  ClapHost* self = From(host);
  // As with GuiClosed, the dirty flag is set only on the main thread.
  if (self->MainThreadOnly())
    self->mStateDirty.store(true);
}

void ClapHost::LatencyChanged(const clap_host_t* host)
{
  From(host)->MainThreadOnly();
}

bool ClapHost::AudioPortsIsRescanFlagSupported(const clap_host_t* host, uint32_t)
{
  From(host)->MainThreadOnly();
  return false;
}

void ClapHost::AudioPortsRescan(const clap_host_t* host, uint32_t)
{
  From(host)->MainThreadOnly();
}

void ClapHost::PresetLoadOnError(const clap_host_t*, uint32_t, const char*, const char* loadKey, int32_t,
                                 const char* message)
{
  // Null strings are printed as empty or a fixed phrase rather than passed to printf.
  std::fprintf(stderr, "plug-in: preset '%s' failed to load: %s\n", loadKey ? loadKey : "",
               message ? message : "no reason given");
}

// A preset that loads needs no action here.
void ClapHost::PresetLoadLoaded(const clap_host_t*, uint32_t, const char*, const char*) {}

void ClapHost::Log(const clap_host_t*, clap_log_severity severity, const char* message)
{
  // Only what a user should see: warnings and worse, and misbehaviour.
  if (severity < CLAP_LOG_WARNING)
    return;
  std::fprintf(stderr, "plug-in log: %s\n", message ? message : "");
}

bool ClapHost::EveryTimerFiredSince(std::chrono::steady_clock::time_point since) const
{
  // Strictly after `since`. With no timers registered this is true for any time.
  return std::all_of(mTimers.begin(), mTimers.end(),
                     [since](const Timer& timer) { return timer.mFiredAt > since; });
}

std::vector<ClapHost::TimerRecord> ClapHost::TimerRecords() const
{
  std::vector<TimerRecord> records;
  for (const Timer& timer : mTimers)
    records.push_back({timer.mId, timer.mPeriod, timer.mFires});
  return records;
}

void ClapHost::PumpMainThread(std::chrono::milliseconds maxWait, std::vector<pollfd>* hostFds)
{
  using Clock = std::chrono::steady_clock;
  // The deadline is the earliest of maxWait and each timer's due time; a pending callback makes it
  // now. Example: maxWait 100 ms and a timer due in 30 ms give a 30 ms wait.
  const Clock::time_point start = Clock::now();
  Clock::time_point until = start + maxWait;
  for (const Timer& timer : mTimers)
    until = std::min(until, timer.mNextDue);
  if (mCallbackRequested.load())
    until = start;

  // Wait on the plug-in's fds (or just sleep) until the first deadline.
  std::vector<pollfd> polled;
  // Plug-in fds come first and the host's follow from index `pluginFdCount`, so results can be
  // sent back to each side.
  polled.reserve(mFds.size() + (hostFds ? hostFds->size() : 0));
  for (const WatchedFd& watched : mFds)
  {
    short events = 0;
    if (watched.mFlags & CLAP_POSIX_FD_READ)
      events |= POLLIN;
    if (watched.mFlags & CLAP_POSIX_FD_WRITE)
      events |= POLLOUT;
    polled.push_back({watched.mFd, events, 0});
  }
  const size_t pluginFdCount = polled.size();
  if (hostFds)
    for (const pollfd& own : *hostFds)
      polled.push_back({own.fd, own.events, 0});
  // To the nanosecond: a wait cut to whole milliseconds ends just before a
  // timer is due, and the pump would then spin until it is.
  const auto wait = std::max<std::chrono::nanoseconds>(until - Clock::now(), std::chrono::nanoseconds(0));
  const auto waitSeconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  // Example: a wait of 1.25 s becomes 1 s and 250000000 ns.
  const timespec timeout = {static_cast<time_t>(waitSeconds.count()),
                            static_cast<long>((wait - waitSeconds).count())};
  // With no descriptors ppoll only sleeps for the timeout. A result of 0 or -1 leaves every fd
  // undelivered below.
  const int ready = ppoll(polled.empty() ? nullptr : polled.data(), polled.size(), &timeout, nullptr);
  ++mWakeups;
  if (hostFds)
    for (size_t i = 0; i < hostFds->size(); ++i)
      (*hostFds)[i].revents = ready > 0 ? polled[pluginFdCount + i].revents : 0;
  // Drops the host's own entries so only plug-in fds are delivered below.
  polled.resize(pluginFdCount);

  // Without an attached plug-in the wait still happens, but nothing is delivered and a requested
  // callback stays owed.
  if (!mPlugin)
    return;
  if (ready > 0)
  {
    // Looked up on each pump, since the plug-in may add the extension only after its init.
    auto* fdSupport = static_cast<const clap_plugin_posix_fd_support_t*>(
        mPlugin->get_extension(mPlugin, CLAP_EXT_POSIX_FD_SUPPORT));
    for (const pollfd& entry : polled)
    {
      clap_posix_fd_flags_t flags = 0;
      if (entry.revents & POLLIN)
        flags |= CLAP_POSIX_FD_READ;
      if (entry.revents & POLLOUT)
        flags |= CLAP_POSIX_FD_WRITE;
      if (entry.revents & (POLLERR | POLLHUP))
        flags |= CLAP_POSIX_FD_ERROR;
      if (flags && fdSupport && fdSupport->on_fd)
        fdSupport->on_fd(mPlugin, entry.fd, flags);
    }
  }

  // One `now` for every timer, so all timers due in this pump share the same fired time.
  const Clock::time_point now = Clock::now();
  auto* timerSupport = static_cast<const clap_plugin_timer_support_t*>(
      mPlugin->get_extension(mPlugin, CLAP_EXT_TIMER_SUPPORT));
  // Copy the due ids first: a timer callback may register or unregister.
  std::vector<clap_id> due;
  for (Timer& timer : mTimers)
    if (timer.mNextDue <= now)
    {
      due.push_back(timer.mId);
      // On the timer's own beat, so the late wake-ups do not add up; one
      // that fell a whole period behind starts afresh rather than catch up.
      timer.mNextDue += timer.mPeriod;
      // Example: period 10 ms, due at 100 ms, now 125 ms: 110 is still past, so the next due time
      // is 135 ms.
      if (timer.mNextDue <= now)
        timer.mNextDue = now + timer.mPeriod;
      timer.mFiredAt = now;
      ++timer.mFires;
    }
  // Without the plug-in's timer extension the timers still advance and count fires, but TimerFires
  // does not grow.
  for (clap_id id : due)
    if (timerSupport && timerSupport->on_timer)
    {
      timerSupport->on_timer(mPlugin, id);
      ++mTimerFires;
    }

  // Cleared before the call, so a request made inside `on_main_thread` waits for the next pump.
  if (mCallbackRequested.exchange(false))
    mPlugin->on_main_thread(mPlugin);
}
