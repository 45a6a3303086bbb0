#include "FileIO.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "HostError.h"

namespace
{
// The folder holding `path`: "." for a bare name.
std::string ParentFolder(const std::string& path)
{
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The first folder on the way to `path` that does not exist; its parent
// folder when all of them do.
std::string MissingFolder(const std::string& path)
{
  size_t at = !path.empty() && path[0] == '/' ? 1 : 0;
  for (size_t slash; (slash = path.find('/', at)) != std::string::npos; at = slash + 1)
  {
    const std::string folder = path.substr(0, slash);
    struct stat status
    {
    };
    if (!folder.empty() && stat(folder.c_str(), &status) != 0 && errno == ENOENT)
      return folder;
  }
  return ParentFolder(path);
}

// The first folder on the way to `path` that this process may not enter,
// or empty when every one may be entered.
std::string FolderNotEnterable(const std::string& path)
{
  std::string folder;
  size_t at = 0;
  if (!path.empty() && path[0] == '/')
  {
    folder = "/";
    at = 1;
  }
  while (true)
  {
    if (!folder.empty() && faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0 && errno == EACCES)
      return folder;
    const size_t slash = path.find('/', at);
    if (slash == std::string::npos)
      return std::string();
    folder = path.substr(0, slash);
    at = slash + 1;
  }
}

std::string LowerFirst(std::string text)
{
  if (!text.empty())
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Words for the errors that reading and writing share.
std::string CommonProblem(int error)
{
  switch (error)
  {
  case ENOTDIR:
    return "a part of its path is not a folder";
  case ELOOP:
    return "its symbolic links go round in a loop";
  case ENAMETOOLONG:
    return "its name is too long";
  case EISDIR:
    return "it is a folder";
  case ENOMEM:
    return "not enough memory";
  default:
    return LowerFirst(std::strerror(error));
  }
}

// Ignores SIGPIPE while it lives, so that a FIFO whose reader goes away
// fails the write with a message instead of ending the program.
class BrokenPipeIgnored
{
public:
  BrokenPipeIgnored()
  {
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &mPrevious);
  }
  ~BrokenPipeIgnored() { sigaction(SIGPIPE, &mPrevious, nullptr); }
  BrokenPipeIgnored(const BrokenPipeIgnored&) = delete;
  BrokenPipeIgnored& operator=(const BrokenPipeIgnored&) = delete;

private:
  struct sigaction mPrevious; // restored at the end
};

// The file `path` names once symbolic links are followed, also when the
// last link points at a file not made yet (the output then goes there).
std::string FollowLinks(const std::string& path)
{
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops)
  {
    struct stat status
    {
    };
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
      return current;
    std::vector<char> target(PATH_MAX + 1, '\0');
    const ssize_t length = readlink(current.c_str(), target.data(), target.size() - 1);
    if (length <= 0)
      return current;
    std::string next(target.data(), static_cast<size_t>(length));
    if (next[0] != '/' && current.find('/') != std::string::npos)
      next = ParentFolder(current) + "/" + next;
    current = next;
  }
  throw HostError("cannot write '" + path + "': " + CommonProblem(ELOOP));
}

// What a path that is not a regular file names, for a reader.
const char* ReadableFileKind(mode_t mode)
{
  if (S_ISCHR(mode))
    return "a character device";
  if (S_ISBLK(mode))
    return "a block device";
  if (S_ISFIFO(mode))
    return "a FIFO";
  if (S_ISSOCK(mode))
    return "a socket";
  return "a special file";
}

const char* SpecialFileKind(mode_t mode)
{
  if (S_ISDIR(mode))
    return "a folder";
  if (S_ISBLK(mode))
    return "a block device";
  if (S_ISSOCK(mode))
    return "a socket";
  return "not a file";
}
} // namespace

std::string ReadProblem(int error, const std::string& path)
{
  if (error == ENOENT)
    return "no such file";
  if (error == EACCES || error == EPERM)
  {
    const std::string folder = FolderNotEnterable(path);
    return folder.empty() ? "no permission to read it" : "no permission to enter folder '" + folder + "'";
  }
  return CommonProblem(error);
}

std::string WriteProblem(int error, const std::string& path)
{
  switch (error)
  {
  case ENOENT:
    return "folder '" + MissingFolder(path) + "' does not exist";
  case EACCES:
  case EPERM:
  {
    const std::string folder = FolderNotEnterable(path);
    if (!folder.empty())
      return "no permission to enter folder '" + folder + "'";
    return WritesInPlace(path) ? "no permission to write it"
                               : "no permission to write in folder '" + ParentFolder(path) + "'";
  }
  case EROFS:
    return "its disk is read-only";
  case ENOSPC:
    return "no space left on its disk";
  case EDQUOT:
    return "the disk quota is used up";
  case EPIPE:
    return "its reader closed it before the end";
  default:
    return CommonProblem(error);
  }
}

std::vector<uint8_t> ReadSmallFile(const std::string& path, size_t maxBytes, const char* holding)
{
  const std::string failure = "cannot read '" + path + "': ";
  const auto refuseKind = [&](mode_t mode)
  {
    if (S_ISDIR(mode))
      return HostError(failure + CommonProblem(EISDIR));
    return HostError(failure + "it is " + ReadableFileKind(mode) + ", not a file");
  };
  const auto tooLarge = [&]
  {
    return HostError(failure + "it is larger than " + holding + " can be (" +
                     std::to_string(maxBytes / 1024) + " KiB)");
  };
  // Looked at before it is opened: opening some devices does something.
  struct stat status
  {
  };
  if (stat(path.c_str(), &status) != 0)
    throw HostError(failure + ReadProblem(errno, path));
  if (!S_ISREG(status.st_mode))
    throw refuseKind(status.st_mode);
  // Without blocking, and checked again once open, in case the path was
  // replaced in between.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    throw HostError(failure + ReadProblem(errno, path));
  std::vector<uint8_t> bytes;
  int error = 0;
  if (fstat(fd, &status) != 0)
    error = errno;
  else if (!S_ISREG(status.st_mode))
  {
    close(fd);
    throw refuseKind(status.st_mode);
  }
  else if (static_cast<uint64_t>(status.st_size) > maxBytes)
  {
    close(fd);
    throw tooLarge();
  }
  else
  {
    // One byte more than allowed shows a file that grew meanwhile.
    bytes.resize(maxBytes + 1);
    size_t got = 0;
    while (got < bytes.size())
    {
      const ssize_t part = read(fd, bytes.data() + got, bytes.size() - got);
      if (part < 0 && errno == EINTR)
        continue;
      if (part < 0)
        error = errno;
      if (part <= 0)
        break;
      got += static_cast<size_t>(part);
    }
    bytes.resize(got);
  }
  close(fd);
  if (error)
    throw HostError(failure + ReadProblem(error, path));
  if (bytes.size() > maxBytes)
    throw tooLarge();
  return bytes;
}

bool WritesInPlace(const std::string& path)
{
  struct stat status
  {
  };
  return stat(path.c_str(), &status) == 0 && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode));
}

bool IsSameFile(const std::string& a, const std::string& b)
{
  struct stat first
  {
  };
  struct stat second
  {
  };
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && S_ISREG(first.st_mode) &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void ReplaceFileAtomically(const std::string& path,
                           const std::function<void(const std::string& tempPath)>& write)
{
  struct stat status
  {
  };
  if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
  {
    if (!S_ISCHR(status.st_mode) && !S_ISFIFO(status.st_mode))
      throw HostError("cannot write '" + path + "': it is " + SpecialFileKind(status.st_mode));
    const BrokenPipeIgnored quiet;
    write(path);
    return;
  }

  const std::string target = FollowLinks(path);
  const size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = dir + "." + base + ".tmp-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0)
    throw HostError("cannot write '" + path + "': " + WriteProblem(errno, target));
  close(fd);
  temp = name.data();
  try
  {
    write(temp);
  }
  catch (...)
  {
    unlink(temp.c_str());
    throw;
  }
  // mkstemp makes the file private; give it the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(temp.c_str(), 0666 & ~mask);
  if (rename(temp.c_str(), target.c_str()) != 0)
  {
    const int error = errno;
    unlink(temp.c_str());
    throw HostError("cannot write '" + path + "': " + WriteProblem(error, target));
  }
}

void WriteBinaryFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes)
{
  ReplaceFileAtomically(path,
                        [&](const std::string& tempPath)
                        {
                          FILE* file = std::fopen(tempPath.c_str(), "wb");
                          if (!file)
                            throw HostError("cannot write '" + path + "': " + WriteProblem(errno, path));
                          const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(),
                                                                            file) == bytes.size();
                          int error = written ? 0 : errno;
                          if (std::fclose(file) != 0 && error == 0)
                            error = errno;
                          if (!written || error)
                            throw HostError("cannot write '" + path + "'" +
                                            (error ? ": " + WriteProblem(error, path) : std::string()));
                        });
}
