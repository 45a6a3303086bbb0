/*
 * Checks an output path before anything is written. A character device or FIFO is checked for
 * write access and written in place with SIGPIPE ignored. Any other path gets a temporary file
 * beside its link-followed target: unnamed where the file system allows, reached through its
 * /proc/self/fd name, otherwise a named mkostemp file. Commit sets the permissions, links an
 * unnamed file to a random hidden name and renames that over the target.
 */
#include "PendingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

#include "FileIO.h"
#include "HostError.h"

namespace
{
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

std::string FolderOf(const std::string& path)
{
  // "out.wav" gives ".", "/out.wav" gives "/", "a/b.wav" gives "a".
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A name beside `target` that nothing has yet: ".NAME.tmp-XXXXXX".
std::string TemporaryName(const std::string& target, std::mt19937& random)
{
  const size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = dir + "." + base + ".tmp-";
  for (int i = 0; i < 6; ++i)
    name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}
} // namespace

PendingFile::PendingFile(const std::string& path) : mPath(path)
{
  struct stat status
  {
  };
  // A path that does not exist makes stat fail and takes the temporary-file way below, which
  // creates it.
  if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
  {
    if (!S_ISCHR(status.st_mode) && !S_ISFIFO(status.st_mode))
      throw HostError("cannot write '" + path + "': it is " + SpecialFileKind(status.st_mode));
    // AT_EACCESS checks with the effective user, as the later open will.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
      throw HostError("cannot write '" + path + "': " + WriteProblem(errno, path));
    mWritePath = path;
    mCommitted = true;
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    // mFd stays -1 here, so InPlace holds and the destructor restores the handler kept in
    // mOldPipe.
    sigaction(SIGPIPE, &ignore, &mOldPipe);
    return;
  }

  mTarget = FollowLinks(path);
  if (ReplacingIsRefused(mTarget))
    throw HostError("cannot write '" + path + "': " + WriteProblem(EPERM, mTarget));
  // Unnamed, so that a run ended by a signal leaves no temporary file; it
  // gets a name only at Commit. Private until then, as mkstemp makes it.
  mFd = open(FolderOf(mTarget).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (mFd >= 0)
  {
    // Writers open it again by this name, and Commit links it by it.
    mWritePath = "/proc/self/fd/" + std::to_string(mFd);
    // A /proc name that cannot be opened for writing is no use to writers, so the unnamed file is
    // closed and the named way is tried.
    if (access(mWritePath.c_str(), W_OK) == 0)
      return;
    close(mFd);
    mFd = -1;
  }
  else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    throw HostError("cannot write '" + path + "': " + WriteProblem(errno, mTarget));
  // A file system without unnamed files: a named one.
  std::string name = mTarget.substr(0, mTarget.find_last_of('/') + 1) + "." +
                     mTarget.substr(mTarget.find_last_of('/') + 1) + ".tmp-XXXXXX";
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  mFd = mkostemp(pattern.data(), O_CLOEXEC);
  if (mFd < 0)
    throw HostError("cannot write '" + path + "': " + WriteProblem(errno, mTarget));
  mNamedTemp = pattern.data();
  mWritePath = mNamedTemp;
}

PendingFile::~PendingFile()
{
  if (mFd >= 0)
    close(mFd);
  if (!mCommitted && !mNamedTemp.empty())
    unlink(mNamedTemp.c_str());
  if (InPlace())
    sigaction(SIGPIPE, &mOldPipe, nullptr);
}

void PendingFile::Commit()
{
  if (mCommitted)
    return;
  // The usual permissions, now that the file is complete.
  const mode_t mask = umask(0);
  umask(mask);
  // Reading the umask requires setting it, so it is put straight back; umask 022 gives 0644.
  fchmod(mFd, 0666 & ~mask);
  std::string named = mNamedTemp;
  if (named.empty())
  {
    std::mt19937 random(std::random_device{}());
    const std::string self = "/proc/self/fd/" + std::to_string(mFd);
    // Only a clash (EEXIST) tries another random name, at most 101 tries in all; any other error
    // fails at once.
    for (int attempt = 0; named.empty(); ++attempt)
    {
      const std::string candidate = TemporaryName(mTarget, random);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
        named = candidate;
      else if (errno != EEXIST || attempt == 100)
        throw HostError("cannot write '" + mPath + "': " + WriteProblem(errno, mTarget));
    }
  }
  if (rename(named.c_str(), mTarget.c_str()) != 0)
  {
    const int error = errno;
    // errno is saved first, since unlink may change it; the temporary name is then removed so a
    // failed rename leaves nothing behind.
    unlink(named.c_str());
    throw HostError("cannot write '" + mPath + "': " + WriteProblem(error, mTarget));
  }
  mCommitted = true;
}
