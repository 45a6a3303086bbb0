#pragma once
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "clap/clap.h"

// The host side that one plug-in instance sees: the `clap_host_t` record and
// the host extensions a plug-in of this project asks for (thread check,
// timer support, POSIX fd support, GUI resize requests, parameters, state,
// latency, audio ports, preset load, log).
//
// The thread that constructs the host is the main thread. A thread becomes
// the audio thread while it is registered with SetAudioThread; timers and fd
// callbacks run only inside PumpMainThread, on the main thread. Callbacks
// that the standard restricts to the main thread and that arrive on another
// one are refused and counted in Misuses(), so tests can assert that a
// plug-in keeps the threading rules.
class ClapHost
{
public:
  ClapHost();
  ClapHost(const ClapHost&) = delete;
  ClapHost& operator=(const ClapHost&) = delete;

  const clap_host_t* Record() const { return &mHost; }

  // Binds the instance whose timer and fd callbacks the pump delivers; the
  // extensions are looked up again on each call, after the plug-in's init.
  void AttachPlugin(const clap_plugin_t* plugin) { mPlugin = plugin; }

  void SetAudioThread(std::thread::id id) { mAudioThread.store(id); }
  void ClearAudioThread() { mAudioThread.store(std::thread::id()); }
  bool IsMainThread() const { return std::this_thread::get_id() == mMainThread; }
  bool IsAudioThread() const { return std::this_thread::get_id() == mAudioThread.load(); }

  // Main thread: fires due timers, ready fds and a requested callback, then
  // waits at most maxWait for the next of them. `hostFds`, when given, are
  // the host's own descriptors (its X connection, a signal pipe): they are
  // polled in the same wait and their revents filled in for the caller.
  void PumpMainThread(std::chrono::milliseconds maxWait, std::vector<pollfd>* hostFds = nullptr);

  size_t TimerCount() const { return mTimers.size(); }
  uint64_t TimerFires() const { return mTimerFires; }
  // Waits of the pump that have ended (main thread): how often the loop
  // that pumps woke up, whatever woke it.
  uint64_t Wakeups() const { return mWakeups; }
  struct TimerRecord
  {
    clap_id mId;                       // id handed to the plug-in
    std::chrono::milliseconds mPeriod; // period it runs at
    uint64_t mFires;                   // times it has fired
  };
  // The registered timers (main thread), so a caller can see each one kept
  // its rate.
  std::vector<TimerRecord> TimerRecords() const;
  // Every registered timer has fired after `since` (main thread): the
  // plug-in's periodic main-thread work has all run once since then.
  bool EveryTimerFiredSince(std::chrono::steady_clock::time_point since) const;
  int Misuses() const { return mMisuses.load(); }
  bool RestartRequested() const { return mRestartRequested.load(); }
  bool StateDirty() const { return mStateDirty.load(); }
  uint32_t RequestedWidth() const { return mRequestedWidth.load(); }
  uint32_t RequestedHeight() const { return mRequestedHeight.load(); }
  // The newest GUI size request not yet taken (main thread), so a host with
  // a window can follow it outside the plug-in's call.
  bool TakeResizeRequest(uint32_t& width, uint32_t& height);
  // The plug-in reported that its floating window was closed or its GUI
  // destroyed (gui `closed`).
  bool GuiClosed() const { return mGuiClosed.load(); }

private:
  struct Timer
  {
    clap_id mId;                                    // id handed to the plug-in
    std::chrono::milliseconds mPeriod;              // period asked for
    std::chrono::steady_clock::time_point mNextDue; // next firing time
    std::chrono::steady_clock::time_point mFiredAt; // start of the pump that fired it last
    uint64_t mFires;                                // times it has fired
  };
  struct WatchedFd
  {
    int mFd;                      // the descriptor
    clap_posix_fd_flags_t mFlags; // events the plug-in wants
  };

  static ClapHost* From(const clap_host_t* host);
  static const void* GetExtension(const clap_host_t* host, const char* id);
  static void RequestRestart(const clap_host_t* host);
  static void RequestProcess(const clap_host_t* host);
  static void RequestCallback(const clap_host_t* host);

  static bool CheckMainThread(const clap_host_t* host);
  static bool CheckAudioThread(const clap_host_t* host);
  static bool RegisterTimer(const clap_host_t* host, uint32_t periodMs, clap_id* timerId);
  static bool UnregisterTimer(const clap_host_t* host, clap_id timerId);
  static bool RegisterFd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
  static bool ModifyFd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
  static bool UnregisterFd(const clap_host_t* host, int fd);
  static void GuiResizeHintsChanged(const clap_host_t* host);
  static bool GuiRequestResize(const clap_host_t* host, uint32_t width, uint32_t height);
  static bool GuiRequestShow(const clap_host_t* host);
  static bool GuiRequestHide(const clap_host_t* host);
  static void GuiClosed(const clap_host_t* host, bool wasDestroyed);
  static void ParamsRescan(const clap_host_t* host, clap_param_rescan_flags flags);
  static void ParamsClear(const clap_host_t* host, clap_id paramId, clap_param_clear_flags flags);
  static void ParamsRequestFlush(const clap_host_t* host);
  static void StateMarkDirty(const clap_host_t* host);
  static void LatencyChanged(const clap_host_t* host);
  static bool AudioPortsIsRescanFlagSupported(const clap_host_t* host, uint32_t flag);
  static void AudioPortsRescan(const clap_host_t* host, uint32_t flags);
  static void PresetLoadOnError(const clap_host_t* host, uint32_t locationKind, const char* location,
                                const char* loadKey, int32_t osError, const char* message);
  static void PresetLoadLoaded(const clap_host_t* host, uint32_t locationKind, const char* location,
                               const char* loadKey);
  static void Log(const clap_host_t* host, clap_log_severity severity, const char* message);

  bool MainThreadOnly(); // counts a misuse when called elsewhere

  static const clap_host_thread_check_t kThreadCheck;
  static const clap_host_timer_support_t kTimerSupport;
  static const clap_host_posix_fd_support_t kPosixFdSupport;
  static const clap_host_gui_t kGui;
  static const clap_host_params_t kParams;
  static const clap_host_state_t kState;
  static const clap_host_latency_t kLatency;
  static const clap_host_audio_ports_t kAudioPorts;
  static const clap_host_preset_load_t kPresetLoad;
  static const clap_host_log_t kLog;

  clap_host_t mHost;                           // the record handed to the plug-in
  const clap_plugin_t* mPlugin = nullptr;      // instance the pump serves
  std::thread::id mMainThread;                 // constructing thread
  std::atomic<std::thread::id> mAudioThread;   // current audio thread, or none
  std::vector<Timer> mTimers;                  // registered timers (main thread)
  std::vector<WatchedFd> mFds;                 // registered fds (main thread)
  clap_id mNextTimerId = 1;                    // next timer id to hand out
  uint64_t mTimerFires = 0;                    // timer callbacks delivered
  uint64_t mWakeups = 0;                       // pump waits ended
  std::atomic<int> mMisuses{0};                // main-thread-only calls from elsewhere
  std::atomic<bool> mCallbackRequested{false}; // on_main_thread owed
  std::atomic<bool> mRestartRequested{false};  // plug-in asked for a restart
  std::atomic<bool> mStateDirty{false};        // plug-in marked its state dirty
  std::atomic<uint32_t> mRequestedWidth{0};    // last GUI size asked for
  std::atomic<uint32_t> mRequestedHeight{0};   // (any thread may ask)
  std::atomic<bool> mResizePending{false};     // a size request not yet taken
  std::atomic<bool> mGuiClosed{false};         // the plug-in closed its GUI
};
