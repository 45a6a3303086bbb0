#pragma once
#include <functional>

#include "ClapHost.h"

// Runs work the way a host runs its audio callback: on a thread of its own,
// registered with the host as the audio thread for as long as the work
// runs, while the calling thread (the main thread) keeps pumping the host's
// timers, fds and callbacks. `onPump` runs on the main thread after each
// pump (progress display, for example). Returns when the work has ended.
void RunOnAudioThread(ClapHost& host, const std::function<void()>& work,
                      const std::function<void()>& onPump = std::function<void()>());
