#include "InterruptPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "HostError.h"

namespace
{
std::atomic<int> gWriteFd{-1}; // the pipe's write end, read by the handler
} // namespace

void InterruptPipe::OnSignal(int)
{
  const int savedErrno = errno;
  const int fd = gWriteFd.load();
  if (fd >= 0)
  {
    const char byte = 1;
    // A full pipe already says "interrupted"; the result is not needed.
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = savedErrno;
}

InterruptPipe::InterruptPipe()
{
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw HostError("cannot create a pipe for signals");
  mReadFd = fds[0];
  gWriteFd.store(fds[1]);
  struct sigaction action = {};
  action.sa_handler = &InterruptPipe::OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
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
  return poll(&readable, 1, 0) > 0 && (readable.revents & POLLIN);
}
