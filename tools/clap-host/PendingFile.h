#pragma once
#include <signal.h>

#include <string>

// A file the run is about to write, made ready before anything is written
// so that a destination that cannot take it fails the run first. A regular
// file or a new path gets an unnamed temporary file in the target's folder
// (a symbolic link is followed: its target gets the file), which Commit
// puts in place with one rename; until then the target is untouched, and a
// run that fails or is killed leaves nothing behind. A character device or
// a FIFO is written in place, since a rename would replace the device or
// pipe itself; a broken pipe then fails the write instead of ending the
// program.
class PendingFile
{
public:
  // Throws HostError, naming `path`, for a folder or another special file,
  // a missing or closed folder, a file another user owns in a sticky
  // folder, a device or FIFO without write permission.
  explicit PendingFile(const std::string& path);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // As the user named it, for messages.
  const std::string& Path() const { return mPath; }
  // The name to open for writing: the temporary file, or the path itself
  // when written in place.
  const std::string& WritePath() const { return mWritePath; }
  bool InPlace() const { return mFd < 0; }

  // Puts the temporary file in place of the target; nothing for a file
  // written in place. Throws HostError when the rename fails.
  void Commit();

private:
  std::string mPath;              // as given
  std::string mTarget;            // the file that gets replaced, links followed
  std::string mWritePath;         // what writers open
  std::string mNamedTemp;         // a named temporary file, where an unnamed one is not supported
  int mFd = -1;                   // the temporary file, open until committed
  bool mCommitted = false;        // in place, or renamed
  struct sigaction mOldPipe = {}; // SIGPIPE's handler before, for in-place writes
};
