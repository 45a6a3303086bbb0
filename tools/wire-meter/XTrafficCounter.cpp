/*
 * Reserves a free display number by creating its lock file exclusively, listens on that number's
 * abstract socket, and forwards every accepted connection to the real server on a thread running
 * Serve. Serve polls a stop pipe, the listener and each client/server socket pair, copies whatever
 * arrives to the other side and adds client-to-server bytes to the atomic count. Stop wakes that
 * thread through the pipe, joins it, then closes the descriptors and removes the lock file; Start
 * calls Stop first, so a counter can be restarted.
 */
#include "XTrafficCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace
{

// The abstract socket address of display n (Linux).
socklen_t AbstractAddress(int n, sockaddr_un& address)
{
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // sun_path[0] stays zero from the memset, which makes the address abstract; the path goes after
  // it.
  const int length =
      std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "/tmp/.X11-unix/X%d", n);
  // The length counts the leading zero byte and the path but no terminator: for n = 1,
  // "/tmp/.X11-unix/X1" is 17 characters, giving offsetof + 18.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(length));
}

// A connection to the server of display n: its abstract socket, else its
// socket file.
int ConnectToServer(int n)
{
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  sockaddr_un address;
  socklen_t length = AbstractAddress(n, address);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0)
    return fd;
  // The abstract name was refused, so the same descriptor tries the socket file.
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", n);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    return fd;
  close(fd);
  return -1;
}

// Writes all of it; false when the other side is gone.
bool WriteAll(int fd, const char* data, size_t size)
{
  while (size > 0)
  {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

} // namespace

bool XTrafficCounter::Start(const std::string& serverDisplay)
{
  Stop();
  if (serverDisplay.size() < 2 || serverDisplay[0] != ':')
    return false;
  // atoi reads only the leading digits, so ":1.0" gives server 1.
  mServerNumber = std::atoi(serverDisplay.c_str() + 1);
  for (int n = 200; n < 1000 && mListen < 0; ++n)
  {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    // O_EXCL fails when the lock already exists, so numbers held by a server or another counter
    // are skipped.
    const int lockFd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (lockFd < 0)
      continue;
    char pid[16];
    // The process id is right-aligned in ten columns and followed by a newline, 11 bytes.
    const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
    const bool written = write(lockFd, pid, static_cast<size_t>(length)) == length;
    close(lockFd);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    const socklen_t addressLength = AbstractAddress(n, address);
    if (written && fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), addressLength) == 0 &&
        listen(fd, 16) == 0)
    {
      mListen = fd;
      mLockFile = lock;
      mDisplayName = ":" + std::to_string(n);
      break;
    }
    if (fd >= 0)
      close(fd);
    // A number that could not be served gives its lock back.
    unlink(lock.c_str());
  }
  if (mListen < 0 || pipe2(mStopPipe, O_CLOEXEC) != 0)
  {
    Stop();
    return false;
  }
  mClientBytes.store(0);
  mThread = std::thread([this] { Serve(); });
  return true;
}

void XTrafficCounter::Stop()
{
  // One byte on the pipe makes Serve's poll report its first entry, and Serve returns.
  if (mThread.joinable())
  {
    const char stop = 1;
    (void)!write(mStopPipe[1], &stop, 1);
    mThread.join();
  }
  // Each descriptor is reset to -1, so a second Stop, as from the destructor, closes nothing
  // twice.
  for (int* fd : {&mListen, &mStopPipe[0], &mStopPipe[1]})
  {
    if (*fd >= 0)
      close(*fd);
    *fd = -1;
  }
  if (!mLockFile.empty())
    unlink(mLockFile.c_str());
  mLockFile.clear();
  mDisplayName.clear();
}

void XTrafficCounter::Serve()
{
  struct Pair
  {
    int client;
    int server;
  };
  std::vector<Pair> pairs;
  std::vector<char> buffer(1 << 16);
  for (;;)
  {
    // The poll list is rebuilt every round: entry 0 is the stop pipe, 1 the listener, and 2 + 2i
    // and 3 + 2i the client and server of pair i.
    std::vector<pollfd> fds = {{mStopPipe[0], POLLIN, 0}, {mListen, POLLIN, 0}};
    for (const Pair& p : pairs)
    {
      fds.push_back({p.client, POLLIN, 0});
      fds.push_back({p.server, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0)
    {
      if (errno == EINTR)
        continue;
      break;
    }
    if (fds[0].revents)
      break;
    std::vector<size_t> closed;
    for (size_t i = 0; i < pairs.size(); ++i)
    {
      for (int side = 0; side < 2; ++side)
      {
        const pollfd& f = fds[2 + 2 * i + static_cast<size_t>(side)];
        // Hang-ups and errors are read too, so recv returns zero or fails and the pair is closed.
        if (!(f.revents & (POLLIN | POLLHUP | POLLERR)))
          continue;
        const int from = side == 0 ? pairs[i].client : pairs[i].server;
        const int to = side == 0 ? pairs[i].server : pairs[i].client;
        const ssize_t n = recv(from, buffer.data(), buffer.size(), 0);
        if (n <= 0 || !WriteAll(to, buffer.data(), static_cast<size_t>(n)))
        {
          closed.push_back(i);
          // Leaving the pair here records its index only once.
          break;
        }
        if (side == 0)
          mClientBytes.fetch_add(static_cast<uint64_t>(n));
      }
    }
    // A connection that one side ended is ended on the other too.
    for (auto it = closed.rbegin(); it != closed.rend(); ++it)
    {
      close(pairs[*it].client);
      close(pairs[*it].server);
      // Erasing from the back keeps the remaining indices in closed valid.
      pairs.erase(pairs.begin() + static_cast<long>(*it));
    }
    // Accepting after the closing pass keeps the new pair out of this round's index layout.
    if (fds[1].revents & POLLIN)
    {
      const int client = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0)
      {
        const int server = ConnectToServer(mServerNumber);
        if (server >= 0)
          pairs.push_back({client, server});
        else
          close(client);
      }
    }
  }
  for (const Pair& p : pairs)
  {
    close(p.client);
    close(p.server);
  }
}
