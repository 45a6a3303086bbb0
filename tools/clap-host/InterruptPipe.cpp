/*
 * Installs a SIGINT and SIGTERM handler that keeps the first signal in an atomic and writes one
 * byte to a non-blocking pipe, so the main loop can poll the read end or call Interrupted without
 * waiting. The write end is a global atomic because the handler gets no object. Held blocks both
 * signals on the calling thread and restores the previous mask when it ends.
 */
#include "InterruptPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "HostError.h"

namespace
{
std::atomic<int> gWriteFd{-1}; // the pipe's write end, read by the handler
std::atomic<int> gSignal{0};   // the first signal caught, written by the handler

static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");

sigset_t InterruptSignals()
{
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}
} // namespace

void InterruptPipe::OnSignal(int signalNumber)
{
  // errno is saved and restored so the code the signal interrupted never sees write change it.
  const int savedErrno = errno;
  int none = 0;
  // The exchange succeeds only while gSignal is still 0, so later signals never replace the first.
  gSignal.compare_exchange_strong(none, signalNumber);
  const int fd = gWriteFd.load();
  if (fd >= 0)
  {
    const char byte = 1;
    // A full pipe already says "interrupted"; the result is not needed.
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = savedErrno;
}

InterruptPipe::InterruptPipe(BlockedCalls calls)
{
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw HostError("cannot create a pipe for signals");
  mReadFd = fds[0];
  // Both globals are set before sigaction installs the handler, so a signal that comes right after
  // finds the write end ready and no signal left from an earlier instance.
  gSignal.store(0);
  gWriteFd.store(fds[1]);
  struct sigaction action = {};
  action.sa_handler = &InterruptPipe::OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = calls == BlockedCalls::Restart ? SA_RESTART : 0;
  sigaction(SIGINT, &action, &mOldInt);
  sigaction(SIGTERM, &action, &mOldTerm);
}

InterruptPipe::~InterruptPipe()
{
  sigaction(SIGINT, &mOldInt, nullptr);
  sigaction(SIGTERM, &mOldTerm, nullptr);
  const int writeFd = gWriteFd.exchange(-1);
  if (writeFd >= 0)
    close(writeFd);
  close(mReadFd);
}

bool InterruptPipe::Interrupted() const
{
  pollfd readable = {mReadFd, POLLIN, 0};
  // The zero timeout makes this a check, not a wait; the byte is never read, so once true it stays
  // true.
  return poll(&readable, 1, 0) > 0 && (readable.revents & POLLIN);
}

int InterruptPipe::Signal() const
{
  return gSignal.load();
}

InterruptPipe::Held::Held()
{
  const sigset_t signals = InterruptSignals();
  pthread_sigmask(SIG_BLOCK, &signals, &mBefore);
}

InterruptPipe::Held::~Held()
{
  // A signal that came meanwhile is handled here, before this returns.
  pthread_sigmask(SIG_SETMASK, &mBefore, nullptr);
}
