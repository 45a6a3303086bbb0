#include "AudioThread.h"

#include <atomic>
#include <thread>

void RunOnAudioThread(ClapHost& host, const std::function<void()>& work, const std::function<void()>& onPump)
{
  std::atomic<bool> done{false};
  std::thread audio(
      [&]
      {
        // Registered from inside the thread, so the plug-in's first
        // is_audio_thread question already gets the right answer.
        host.SetAudioThread(std::this_thread::get_id());
        work();
        host.ClearAudioThread();
        done.store(true);
      });
  while (!done.load())
  {
    host.PumpMainThread(std::chrono::milliseconds(5));
    if (onPump)
      onPump();
  }
  audio.join();
  host.PumpMainThread(std::chrono::milliseconds(0));
  if (onPump)
    onPump(); // once more, so the caller sees the final state
}
