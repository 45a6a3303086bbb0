#pragma once
// Keeps SIGPIPE off the calling thread while it lives. A write to a socket
// whose other end is gone (an X server that died under the connection)
// raises SIGPIPE in the writing thread, and the signal's default ends the
// process: a host that keeps that default, or one that outlives its
// editor's X server, must not die of the editor's writes. Blocked, the
// signal only stays pending and the write fails with EPIPE, which Xlib
// takes as a broken connection. On the way out a SIGPIPE raised meanwhile
// is taken back (unless one was pending already, which stays the
// process's) and the signal is unblocked again, so nothing process-wide
// changes: not the signal's handling, not another thread's mask. Scopes
// nest: an inner one finds the signal blocked and leaves it to the outer.
// No allocation; header only, so that any layer can use it.
#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace iplug
{
namespace igraphics
{

class ScopedSigPipeBlock
{
public:
  ScopedSigPipeBlock()
  {
    sigemptyset(&mPipe);
    sigaddset(&mPipe, SIGPIPE);
    sigset_t before;
    if (pthread_sigmask(SIG_BLOCK, &mPipe, &before) != 0)
      return;
    mBlockedHere = !sigismember(&before, SIGPIPE);
    sigset_t pending;
    mWasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE);
  }

  ~ScopedSigPipeBlock()
  {
    if (!mBlockedHere)
      return;
    if (!mWasPending)
    {
      const timespec now = {0, 0};
      sigtimedwait(&mPipe, nullptr, &now);
    }
    pthread_sigmask(SIG_UNBLOCK, &mPipe, nullptr);
  }

  ScopedSigPipeBlock(const ScopedSigPipeBlock&) = delete;
  ScopedSigPipeBlock& operator=(const ScopedSigPipeBlock&) = delete;

private:
  sigset_t mPipe;            // SIGPIPE alone
  bool mBlockedHere = false; // this scope blocked it (it was not blocked before)
  bool mWasPending = false;  // a SIGPIPE was pending when it was blocked
};

} // namespace igraphics
} // namespace iplug
