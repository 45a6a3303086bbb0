#pragma once
#include <signal.h>

// Turns SIGINT and SIGTERM into a readable descriptor for the main loop's
// poll (the handler only notes the signal and writes one byte to a pipe),
// for as long as the object lives; the previous handlers come back with the
// destructor. One instance at a time.
class InterruptPipe
{
public:
  // What a signal does to a call it arrives in: Restart resumes it, Fail
  // makes it fail with EINTR, so that a wait that could last for ever (a
  // FIFO's open without a peer) ends with the run.
  enum class BlockedCalls
  {
    Restart,
    Fail,
  };

  explicit InterruptPipe(BlockedCalls calls = BlockedCalls::Restart);
  ~InterruptPipe();
  InterruptPipe(const InterruptPipe&) = delete;
  InterruptPipe& operator=(const InterruptPipe&) = delete;

  // Readable once a signal has arrived.
  int Fd() const { return mReadFd; }
  bool Interrupted() const;
  // The first signal that arrived (SIGINT or SIGTERM), 0 while none has.
  int Signal() const;

  // Holds SIGINT and SIGTERM back from the calling thread while it lives,
  // so that a signal arriving meanwhile is handled (noted) only once it
  // ends: the steps between stay together.
  class Held
  {
  public:
    Held();
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

  private:
    sigset_t mBefore; // the thread's mask to restore
  };

private:
  static void OnSignal(int signalNumber);

  int mReadFd = -1;              // poll this
  struct sigaction mOldInt = {}; // handlers to restore
  struct sigaction mOldTerm = {};
};
