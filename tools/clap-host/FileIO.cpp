/*
 * Reads small files and writes whole ones, and turns errno values into short phrases that say
 * which folder, rule or disk condition stopped the access, by probing the file system with stat,
 * search-permission checks and a capability query. Reading checks the path's type both before and
 * after opening and caps the size. The atomic write hands a PendingFile's write path to a writer
 * callback and then commits it. Several helpers compare paths by device and inode, to tell whether
 * two names reach the same file or the same destination.
 */
#include "FileIO.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "HostError.h"
#include "PendingFile.h"

namespace
{
// The folder holding `path`: "." for a bare name.
std::string ParentFolder(const std::string& path)
{
  // Examples: "a/b/c" gives "a/b", "/x" gives "/" (slash at 0), and "x" gives ".".
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The first folder on the way to `path` that does not exist; its parent
// folder when all of them do.
std::string MissingFolder(const std::string& path)
{
  // Starting past a leading slash keeps "/a/b" from testing an empty prefix first. "/a/b/f" tests
  // "/a" and then "/a/b". Only ENOENT counts: a prefix that stat refuses for another reason is
  // passed over.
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
  // Every folder exists, so the ENOENT came from elsewhere; the parent folder is named instead.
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
  // Tests each prefix with the effective IDs (AT_EACCESS), starting at "/" for an absolute path.
  // For "/a/b/f" it tests "/", "/a" and "/a/b", then returns empty; the last component itself is
  // never tested. Only EACCES counts.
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

// Whether the process holds CAP_FOWNER, which lets it replace any file in
// a sticky folder.
bool MayReplaceAnyonesFile()
{
  // Version 3 fills two 32-bit words, so the bit sits in word CAP_FOWNER / 32 at position
  // CAP_FOWNER % 32. When capget fails, root's effective uid stands in for the capability.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0)
    return geteuid() == 0;
  return (data[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
}

// The file a write to `path` ends up in; `path` itself when its links
// cannot be followed.
std::string FollowLinksQuietly(const std::string& path)
{
  try
  {
    // FollowLinks throws only when it finds a loop; the message then falls back to the path as
    // given.
    return FollowLinks(path);
  }
  catch (const HostError&)
  {
    return path;
  }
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
} // namespace

std::string FollowLinks(const std::string& path)
{
  std::string current = path;
  // After 40 hops it gives up with ELOOP. A failing lstat, as for a dangling link, returns the
  // name reached so far, which is where a write would create the file.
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
    // A relative target is taken from the link's folder: "out/link" pointing to "data.bin" becomes
    // "out/data.bin". A link name without a slash leaves it relative to the working folder.
    if (next[0] != '/' && current.find('/') != std::string::npos)
      next = ParentFolder(current) + "/" + next;
    current = next;
  }
  throw HostError("cannot write '" + path + "': " + CommonProblem(ELOOP));
}

std::string ReadProblem(int error, const std::string& path)
{
  if (error == ENOENT)
    return "no such file";
  // Names the first folder that cannot be entered; only when there is none is the file itself
  // blamed.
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
    if (path.empty())
      return "the path is empty";
    return "folder '" + MissingFolder(path) + "' does not exist";
  case EACCES:
  case EPERM:
  {
    const std::string folder = FolderNotEnterable(path);
    if (!folder.empty())
      return "no permission to enter folder '" + folder + "'";
    const std::string target = FollowLinksQuietly(path);
    if (ReplacingIsRefused(target))
      return "it belongs to another user, and its folder '" + ParentFolder(target) +
             "' is sticky: only the file's owner may replace it";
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
  // A missing or unreadable path fails here, before the open, with the same wording.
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
  // fstat describes the opened file, so a path swapped for a folder, device or larger file after
  // the stat is still caught.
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
    // Reads until the buffer is full or end of file, retrying on EINTR. With maxBytes 1024, a file
    // that grew to 1025 bytes or more fills the buffer and is refused as too large below.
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
    // On a read error, the bytes read so far are dropped, because the error is thrown.
    bytes.resize(got);
  }
  close(fd);
  if (error)
    throw HostError(failure + ReadProblem(error, path));
  if (bytes.size() > maxBytes)
    throw tooLarge();
  return bytes;
}

// Character devices and FIFOs are written through the name itself, not replaced.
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
  // Both names must exist and the first must be a regular file, so a device reached by two names
  // does not count.
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && S_ISREG(first.st_mode) &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void ReplaceFileAtomically(const std::string& path,
                           const std::function<void(const std::string& tempPath)>& write)
{
  // Commit runs only when `write` returns. An exception from `write` skips it.
  PendingFile file(path);
  write(file.WritePath());
  file.Commit();
}

bool IsSameDestination(const std::string& a, const std::string& b)
{
  struct stat first
  {
  };
  struct stat second
  {
  };
  const bool haveFirst = stat(a.c_str(), &first) == 0;
  const bool haveSecond = stat(b.c_str(), &second) == 0;
  // Once either name exists, both must exist and share device and inode. A character device never
  // counts as the same destination.
  if (haveFirst || haveSecond)
    return haveFirst && haveSecond && !S_ISCHR(first.st_mode) && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
  // Neither exists yet: the same name in the same folder.
  const std::string targetA = FollowLinksQuietly(a);
  const std::string targetB = FollowLinksQuietly(b);
  const size_t slashA = targetA.find_last_of('/');
  const size_t slashB = targetB.find_last_of('/');
  const std::string nameA = slashA == std::string::npos ? targetA : targetA.substr(slashA + 1);
  const std::string nameB = slashB == std::string::npos ? targetB : targetB.substr(slashB + 1);
  // Example: "out/a.bin" and "./out/a.bin" share the name "a.bin", and both parent folders resolve
  // to the same inode. An empty name never matches.
  return !nameA.empty() && nameA == nameB && stat(ParentFolder(targetA).c_str(), &first) == 0 &&
         stat(ParentFolder(targetB).c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool IsDescriptorOf(const std::string& path, int fd)
{
  struct stat named
  {
  };
  struct stat open
  {
  };
  // A negative fd or a path that cannot be statted gives false.
  return fd >= 0 && stat(path.c_str(), &named) == 0 && fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

bool ReplacingIsRefused(const std::string& target)
{
  struct stat file
  {
  };
  struct stat folder
  {
  };
  // Returns false when either the file or its folder cannot be statted, so the caller falls back
  // to its generic wording.
  if (lstat(target.c_str(), &file) != 0 || stat(ParentFolder(target).c_str(), &folder) != 0)
    return false;
  const uid_t self = geteuid();
  // Refused only in a sticky folder where the user owns neither the file nor the folder and lacks
  // CAP_FOWNER.
  return (folder.st_mode & S_ISVTX) && file.st_uid != self && folder.st_uid != self &&
         !MayReplaceAnyonesFile();
}

void WriteWholeFile(const std::string& openPath, const std::string& path, const std::vector<uint8_t>& bytes)
{
  // `openPath` is what gets opened, possibly a temporary file, while every message names `path`.
  FILE* file = std::fopen(openPath.c_str(), "wb");
  if (!file)
    throw HostError("cannot write '" + path + "': " + WriteProblem(errno, path));
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Only the first error is kept: a failing fclose does not hide an earlier write error. A short
  // write without errno gives a message without a reason.
  int error = written ? 0 : errno;
  if (std::fclose(file) != 0 && error == 0)
    error = errno;
  if (!written || error)
    throw HostError("cannot write '" + path + "'" +
                    (error ? ": " + WriteProblem(error, path) : std::string()));
}

void WriteBinaryFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes)
{
  // The bytes go into the pending file, and errors are reported against the final path.
  ReplaceFileAtomically(path, [&](const std::string& tempPath) { WriteWholeFile(tempPath, path, bytes); });
}
