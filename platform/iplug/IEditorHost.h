#pragma once
// Host services the editor needs, implemented by the plug-in wrapper over the
// host's timer-support, posix-fd-support, gui and log extensions. Main thread
// only.

#include <cstdint>
#include <functional>

namespace iplug
{

class IEditorHost
{
public:
  virtual ~IEditorHost() = default;

  // Calls fn on the main thread every periodMs; false when the host has no timers.
  virtual bool RegisterTimer(uint32_t periodMs, std::function<void()> fn, uint32_t* timerId) = 0;
  virtual void UnregisterTimer(uint32_t timerId) = 0;
  // Calls onReadable on the main thread whenever fd is readable.
  virtual bool RegisterFd(int fd, std::function<void()> onReadable) = 0;
  virtual void UnregisterFd(int fd) = 0;
  // Asks the host to resize the editor's window (size in window pixels).
  virtual bool RequestResize(uint32_t width, uint32_t height) = 0;
  // Writes one line to the host's log as a warning; false when the host
  // keeps no log.
  virtual bool Log(const char* /*message*/) { return false; }
  // The view can never be shown again (its connection to the window system
  // is gone): the host is told that the GUI is closed, so it destroys it.
  virtual void ReportViewLost() {}
};

} // namespace iplug
