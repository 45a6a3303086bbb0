/*
 * Resolves resource names to existing regular files: first a process-wide list of added folders,
 * then two folders derived from the loaded module's path, then the name itself.
 */
#include "igraphics/ResourceLocator.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace iplug
{
namespace igraphics
{
namespace
{

std::vector<std::string>& ExtraPaths()
{
  // Function-local static, created on first use and shared by every caller.
  static std::vector<std::string> paths;
  return paths;
}

bool IsRegularFile(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string JoinPath(const std::string& dir, const std::string& name)
{
  if (dir.empty())
    return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

} // namespace

void ResourceLocator::AddSearchPath(const std::string& dir)
{
  ExtraPaths().push_back(dir);
}

void ResourceLocator::ClearSearchPaths()
{
  ExtraPaths().clear();
}

std::string ResourceLocator::ModulePath()
{
  Dl_info info;
  // dladdr on one of this module's own functions names the file it was loaded from. On failure the
  // path is empty, so no module folders are added.
  if (dladdr(reinterpret_cast<void*>(&ResourceLocator::ModulePath), &info) == 0 || !info.dli_fname)
    return std::string();
  return info.dli_fname;
}

std::vector<std::string> ResourceLocator::SearchFolders()
{
  std::vector<std::string> folders = ExtraPaths();
  const std::string module = ModulePath();
  const size_t slash = module.rfind('/');
  if (slash != std::string::npos)
  {
    const std::string dir = module.substr(0, slash);
    std::string base = module.substr(slash + 1);
    const size_t dot = base.rfind('.');
    // dot > 0 keeps a leading-dot name whole, while "synth.clap" becomes "synth".
    if (dot != std::string::npos && dot > 0)
      base.resize(dot);
    folders.push_back(dir + "/" + base + "-resources");
    folders.push_back(dir + "/resources");
  }
  return folders;
}

bool ResourceLocator::Locate(const std::string& name, std::string& fullPath)
{
  if (name.empty())
    return false;
  // Absolute names skip the folders and are checked only as given.
  if (name.front() != '/')
  {
    for (const std::string& dir : SearchFolders())
    {
      const std::string candidate = JoinPath(dir, name);
      if (IsRegularFile(candidate))
      {
        fullPath = candidate;
        return true;
      }
    }
  }
  if (IsRegularFile(name))
  {
    fullPath = name;
    return true;
  }
  return false;
}

} // namespace igraphics
} // namespace iplug
