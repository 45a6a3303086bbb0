#include "PellquistPrefs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file)
    return false;
  std::string line;
  for (int c = std::getc(file); c != EOF && c != '\n'; c = std::getc(file))
    line += static_cast<char>(c);
  std::fclose(file);
  if (line.empty())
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
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file)
    return false;
  char text[32];
  int length = 0;
  {
    const CNumericLocale cLocale;
    length = std::snprintf(text, sizeof text, "%.4f\n", static_cast<double>(scale));
  }
  // A text longer than the buffer is stored cut to its first 31 characters.
  const size_t count = length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof text - 1);
  std::fwrite(text, 1, count, file);
  // Flushed before the test, so a full disk shows here and not only at close.
  const bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
  std::fclose(file);
  return written;
}

} // namespace prefs
} // namespace pellquist
