#include "PellquistPrefs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace pellquist
{
namespace prefs
{
namespace
{

const char kMakerFolder[] = "/Pellquist Audio/Preferences/";
const char kScaleSuffix[] = "-display-scale.txt";

// The writer never writes more than 31 characters; a first line that does
// not end within this many bytes is not ours and is refused unread.
constexpr size_t kMaxReadBytes = 256;

// The C locale's number format on this thread while the object lives.
class CNumericLocale
{
public:
  CNumericLocale() : mLocale(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0)))
  {
    if (mLocale)
      mPrevious = uselocale(mLocale);
  }
  ~CNumericLocale()
  {
    if (mLocale)
    {
      uselocale(mPrevious);
      freelocale(mLocale);
    }
  }
  CNumericLocale(const CNumericLocale&) = delete;
  CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
  locale_t mLocale;                              // the C locale, or 0 when it could not be made
  locale_t mPrevious = static_cast<locale_t>(0); // this thread's locale before
};

std::string HomeDirectory()
{
  const char* home = std::getenv("HOME");
  if (home && *home)
    return home;
  const passwd* entry = getpwuid(getuid());
  if (entry && entry->pw_dir && *entry->pw_dir)
    return entry->pw_dir;
  return std::string();
}

std::string GetDisplayScalePath(const char* name)
{
  if (!name || !*name)
    return std::string();
  std::string fileName = name;
  for (char& c : fileName)
    switch (c)
    {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      c = '_';
      break;
    default:
      break;
    }
  const std::string folder = GetPreferencesDirectory();
  if (folder.empty())
    return std::string();
  return folder + fileName + kScaleSuffix;
}

// The first line of the regular file at `path` (followed when it is a
// link), without its line feed. Opened without blocking, so that a FIFO or
// a device standing there neither stalls nor feeds the caller; at most
// kMaxReadBytes are read.
bool ReadFirstLine(const std::string& path, std::string& line)
{
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false; // not even opened
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  // What was opened decides: the path may have changed since.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
  {
    close(fd);
    return false;
  }
  char buffer[kMaxReadBytes];
  size_t filled = 0;
  bool failed = false;
  while (filled < sizeof buffer)
  {
    const ssize_t got = read(fd, buffer + filled, sizeof buffer - filled);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      failed = true;
    if (got <= 0)
      break;
    filled += static_cast<size_t>(got);
    if (std::find(buffer, buffer + filled, '\n') != buffer + filled)
      break;
  }
  close(fd);
  if (failed)
    return false;
  const char* end = std::find(buffer, buffer + filled, '\n');
  if (end == buffer + sizeof buffer)
    return false; // no line feed in the first kMaxReadBytes
  line.assign(buffer, static_cast<size_t>(end - buffer));
  return true;
}

bool WriteAll(int fd, const char* data, size_t count)
{
  while (count > 0)
  {
    const ssize_t put = write(fd, data, count);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return false;
    data += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

// Replaces the file at `path` (in `folder`) by one holding `count` bytes of
// `data`: they go into a new file in the same folder, which is then renamed
// over the old one, so a reader finds either the old text or the new, never
// a part. The new file gets the mode a plain create gives (0666 less the
// umask). On any failure the temporary file is removed and the old one
// stays.
bool ReplaceFile(const std::string& folder, const std::string& path, const char* data, size_t count)
{
  // Unique per process and thread (several may save at once); a name left
  // behind by a crash is skipped.
  static std::atomic<unsigned> sCounter{0};
  const long pid = static_cast<long>(getpid());
  const long tid = static_cast<long>(syscall(SYS_gettid));
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
  {
    temporary = folder + ".display-scale-" + std::to_string(pid) + "-" + std::to_string(tid) + "-" +
                std::to_string(sCounter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      return false;
  }
  if (fd < 0)
    return false;
  // Synced before the rename, so a full disk shows here and a crash never
  // leaves an empty file under the old name.
  bool written = WriteAll(fd, data, count) && fsync(fd) == 0;
  written = close(fd) == 0 && written;
  if (!written || rename(temporary.c_str(), path.c_str()) != 0)
  {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// The file a save replaces: the target of a link (a file kept elsewhere and
// linked in stays linked), else `path` itself.
std::string ReplacedFile(const std::string& path)
{
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    return path;
  char* target = realpath(path.c_str(), nullptr);
  if (!target)
    return path; // a dangling link is replaced by the file
  const std::string resolved = target;
  std::free(target);
  return resolved;
}

bool MakeDirectory(const std::string& path)
{
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// Every directory on the way to `folder`, then `folder` itself.
bool MakeFolders(const std::string& folder)
{
  for (size_t slash = folder.find('/'); slash != std::string::npos; slash = folder.find('/', slash + 1))
  {
    const std::string upTo = folder.substr(0, slash + 1);
    if (upTo != "/" && !MakeDirectory(upTo))
      return false;
  }
  return MakeDirectory(folder);
}

} // namespace

std::string GetPreferencesDirectory()
{
  std::string base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/')
    base = config;
  else
  {
    const std::string home = HomeDirectory();
    if (home.empty())
      return std::string();
    base = home + "/.config";
  }
  return base + kMakerFolder;
}

bool LoadDisplayScale(const char* name, float& scale)
{
  const std::string path = GetDisplayScalePath(name);
  if (path.empty())
    return false;
  std::string line;
  if (!ReadFirstLine(path, line) || line.empty())
    return false;

  float value = 0.f;
  char* end = nullptr;
  {
    const CNumericLocale cLocale;
    errno = 0;
    value = std::strtof(line.c_str(), &end);
  }
  if (errno != 0 || end == line.c_str())
    return false;
  // Only white space may follow, up to the end of the line (a NUL byte too
  // ends the number but is not white space).
  for (size_t i = static_cast<size_t>(end - line.c_str()); i < line.size(); ++i)
    if (!std::isspace(static_cast<unsigned char>(line[i])))
      return false;
  if (!std::isfinite(value) || !(value > 0.f))
    return false;
  scale = value;
  return true;
}

bool SaveDisplayScale(const char* name, float scale)
{
  if (!std::isfinite(scale) || !(scale > 0.f))
    return false;
  const std::string folder = GetPreferencesDirectory();
  const std::string path = GetDisplayScalePath(name);
  if (folder.empty() || path.empty())
    return false;
  if (!MakeFolders(folder))
    return false;
  char text[32];
  int length = 0;
  {
    const CNumericLocale cLocale;
    length = std::snprintf(text, sizeof text, "%.4f\n", static_cast<double>(scale));
  }
  // A text longer than the buffer is stored cut to its first 31 characters.
  const size_t count = length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof text - 1);
  const std::string replaced = ReplacedFile(path);
  return ReplaceFile(replaced.substr(0, replaced.find_last_of('/') + 1), replaced, text, count);
}

} // namespace prefs
} // namespace pellquist
