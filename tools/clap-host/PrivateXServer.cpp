#include "PrivateXServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "HostError.h"

std::string PrivateXServer::FindXvfb()
{
  const char* path = std::getenv("PATH");
  const std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size())
  {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/Xvfb";
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return std::string();
}

void PrivateXServer::Start(int screenWidth, int screenHeight)
{
  Stop();
  const std::string xvfb = FindXvfb();
  if (xvfb.empty())
    throw HostError("there is no display and Xvfb is not installed (Debian package xvfb)");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    throw HostError("cannot start Xvfb: no pipe");
  // Everything the child needs is prepared before fork: only async-signal-
  // safe calls run between fork and exec.
  const std::string fdText = std::to_string(fds[1]);
  const std::string screen = std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24";
  std::vector<const char*> argv = {"Xvfb",         "-displayfd", fdText.c_str(), "-screen",  "0",
                                   screen.c_str(), "-nolisten",  "tcp",          "-noreset", nullptr};
  const pid_t parent = getpid();
  mPid = fork();
  if (mPid == 0)
  {
    // The server must not outlive the host, whatever ends the host.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
      _exit(127);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0)
    {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    // The write end stays open across exec: the server writes its number there.
    fcntl(fds[1], F_SETFD, 0);
    execv(xvfb.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(fds[1]);
  if (mPid < 0)
  {
    close(fds[0]);
    throw HostError("cannot start Xvfb: fork failed");
  }

  // The server writes its display number and a newline once it accepts
  // connections; an early end of the pipe means it failed. On a loaded
  // machine it can take well over 10 s to come up; the limit is for a
  // server that hangs.
  std::string number;
  bool complete = false;
  pollfd readable = {fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!complete && std::chrono::steady_clock::now() < deadline)
  {
    const int ready = poll(&readable, 1, 100);
    if (ready < 0)
      continue; // interrupted
    if (ready == 0)
      continue;
    char c = 0;
    if (read(fds[0], &c, 1) != 1)
      break;
    if (c == '\n')
      complete = true;
    else
      number += c;
  }
  close(fds[0]);
  if (!complete || number.empty())
  {
    Stop();
    throw HostError("Xvfb did not start");
  }
  mDisplayName = ":" + number;
}

void PrivateXServer::Stop()
{
  if (mPid > 0)
  {
    kill(mPid, SIGTERM);
    while (waitpid(mPid, nullptr, 0) < 0 && errno == EINTR)
    {
    }
  }
  mPid = -1;
  mDisplayName.clear();
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : mName(name)
{
  const char* old = std::getenv(name);
  mHadValue = old != nullptr;
  if (old)
    mOldValue = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment()
{
  if (mHadValue)
    setenv(mName.c_str(), mOldValue.c_str(), 1);
  else
    unsetenv(mName.c_str());
}
