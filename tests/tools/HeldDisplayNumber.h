#pragma once
// Keeps a test's X display number from being taken by another server once
// the test has ended its own, so the host sees what a user sees when their
// server goes: nothing at that address. Without it, a server that another
// test starts at that moment picks the freed number (Xvfb -displayfd takes
// the lowest number whose abstract socket is free, whatever the lock files
// say) and the host's probe of the display finds it alive.
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace hosttest
{
class HeldDisplayNumber
{
public:
  // While the server `server` of `displayName` (":N") still runs, right
  // before the test ends it: takes a copy of the server's listening socket,
  // which keeps the display's address bound after the server is gone, and
  // stops it taking new connections (they are refused, as at an address
  // where nothing listens); the server's clients keep theirs.
  HeldDisplayNumber(pid_t server, const std::string& displayName) : mAddress(AbstractAddress(displayName))
  {
    const long inode = ListeningInode(mAddress);
    const int fd = inode > 0 ? FdOfSocket(server, inode) : -1;
    const int pidfd = fd >= 0 ? static_cast<int>(syscall(SYS_pidfd_open, server, 0)) : -1;
    if (pidfd >= 0)
    {
      mSocket = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, fd, 0));
      close(pidfd);
    }
    if (mSocket >= 0)
      shutdown(mSocket, SHUT_RD);
  }
  ~HeldDisplayNumber()
  {
    if (mSocket >= 0)
      close(mSocket);
  }
  HeldDisplayNumber(const HeldDisplayNumber&) = delete;
  HeldDisplayNumber& operator=(const HeldDisplayNumber&) = delete;

  // Once the server has ended. Where no copy could be taken (no pidfd_getfd,
  // or not allowed), the address is bound anew, a moment late.
  void ServerEnded()
  {
    if (mSocket >= 0 || mAddress.empty())
      return;
    mSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, mAddress.data() + 1, mAddress.size() - 1);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + mAddress.size());
    if (mSocket >= 0 && bind(mSocket, reinterpret_cast<const sockaddr*>(&address), length) != 0)
    {
      close(mSocket);
      mSocket = -1;
    }
  }

private:
  // "@/tmp/.X11-unix/XN" for ":N", as /proc/net/unix shows an abstract name.
  static std::string AbstractAddress(const std::string& displayName)
  {
    if (displayName.size() < 2 || displayName[0] != ':' ||
        displayName.size() - 1 + std::strlen("@/tmp/.X11-unix/X") >= sizeof(sockaddr_un::sun_path))
      return std::string();
    return "@/tmp/.X11-unix/X" + displayName.substr(1);
  }

  // The inode of the listening socket bound to `address`, or -1.
  static long ListeningInode(const std::string& address)
  {
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line))
    {
      std::istringstream fields(line);
      std::string slot, references, protocol, flags, type, state, path;
      long inode = -1;
      fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path;
      if (!address.empty() && path == address && state == "01")
        return inode;
    }
    return -1;
  }

  // The descriptor under which process `pid` has socket `inode`, or -1.
  static int FdOfSocket(pid_t pid, long inode)
  {
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    {
      std::error_code unreadable;
      if (std::filesystem::read_symlink(entry.path(), unreadable).string() == wanted)
        return std::stoi(entry.path().filename().string());
    }
    return -1;
  }

  std::string mAddress; // the display's abstract address, '@' for the leading zero byte
  int mSocket = -1;     // holds the address: the server's listening socket, or one bound anew
};
} // namespace hosttest
