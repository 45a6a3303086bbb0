#pragma once
#include <signal.h>

// Turns SIGINT and SIGTERM into a readable descriptor for the main loop's
// poll (the handler only writes one byte to a pipe), for as long as the
// object lives; the previous handlers come back with the destructor. One
// instance at a time.
class InterruptPipe
{
public:
  InterruptPipe();
  ~InterruptPipe();
  InterruptPipe(const InterruptPipe&) = delete;
  InterruptPipe& operator=(const InterruptPipe&) = delete;

  // Readable once a signal has arrived.
  int Fd() const { return mReadFd; }
  bool Interrupted() const;

private:
  static void OnSignal(int signalNumber);

  int mReadFd = -1;              // poll this
  struct sigaction mOldInt = {}; // handlers to restore
  struct sigaction mOldTerm = {};
};
