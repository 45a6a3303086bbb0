#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

// A display of its own in front of a local X server, counting what clients
// send: connections to DisplayName() are passed on to the server named at
// Start, byte for byte both ways, on a thread of the counter's own. The
// display number is reserved with the lock file X servers use
// (/tmp/.X<n>-lock, so no server takes it meanwhile) and served on the
// abstract socket local clients try first.
class XTrafficCounter
{
public:
  XTrafficCounter() = default;
  ~XTrafficCounter() { Stop(); }
  XTrafficCounter(const XTrafficCounter&) = delete;
  XTrafficCounter& operator=(const XTrafficCounter&) = delete;

  // In front of the server of display ":N"; false when no display number
  // or socket could be had.
  bool Start(const std::string& serverDisplay);
  void Stop();

  // ":M", empty before Start.
  const std::string& DisplayName() const { return mDisplayName; }
  // Bytes the clients have sent to the server since Start or ResetCount.
  uint64_t ClientBytes() const { return mClientBytes.load(); }
  void ResetCount() { mClientBytes.store(0); }

private:
  void Serve(); // the forwarding thread

  int mListen = -1;                      // listening socket
  int mStopPipe[2] = {-1, -1};           // written to end the thread
  int mServerNumber = -1;                // the server's display number
  std::string mLockFile;                 // our display number's lock
  std::string mDisplayName;              // ":M"
  std::atomic<uint64_t> mClientBytes{0}; // counted client -> server
  std::thread mThread;
};
