#include "ClapModule.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "FileIO.h"
#include "HostError.h"

namespace
{
// The path the loader and the entry get for the file the user named: the
// loader searches its library path for a name without a slash, and the
// entry finds files beside the module (its resources) from this path, so
// a relative one is made absolute (links and ".." are kept as named).
std::string AbsoluteLoadPath(const std::string& path)
{
  if (path.empty() || path[0] == '/')
    return path;
  std::vector<char> folder(PATH_MAX + 1, '\0');
  if (!getcwd(folder.data(), folder.size()))
    return "./" + path;
  const std::string base = folder.data();
  return base + (base.back() == '/' ? "" : "/") + path;
}
} // namespace

ClapModule::~ClapModule()
{
  if (mInitialised && mEntry)
    mEntry->deinit();
  // The bundle stays mapped: a plug-in may leave thread-local destructors or
  // atexit handlers behind, and unmapping its code under them would crash
  // at exit. The loader keeps one mapping per path, so reopening is cheap.
  if (mHandle)
    dlclose(mHandle);
}

void ClapModule::Open(const std::string& path)
{
  if (mHandle)
    return;
  struct stat info
  {
  };
  if (stat(path.c_str(), &info) != 0)
    throw HostError("cannot open plug-in '" + path + "': " + ReadProblem(errno, path));
  if (!S_ISREG(info.st_mode))
    throw HostError("cannot open plug-in '" + path + "': not a file");
  // Otherwise the loader's own words would call it no plug-in.
  if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
    throw HostError("cannot open plug-in '" + path + "': " + ReadProblem(errno, path));

  const std::string loadPath = AbsoluteLoadPath(path);
  // RTLD_NODELETE keeps the code mapped after dlclose (see the destructor).
  void* handle = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle)
  {
    const char* why = dlerror();
    throw HostError("'" + path + "' is not a CLAP plug-in: " + (why ? why : "cannot be loaded"));
  }
  auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
  if (!entry)
  {
    dlclose(handle);
    throw HostError("'" + path + "' is not a CLAP plug-in: it exports no clap_entry");
  }
  if (!clap_version_is_compatible(entry->clap_version))
  {
    dlclose(handle);
    throw HostError("'" + path + "' was built for CLAP " + std::to_string(entry->clap_version.major) + "." +
                    std::to_string(entry->clap_version.minor) + "." +
                    std::to_string(entry->clap_version.revision) + ", which this host does not support");
  }
  mHandle = handle;
  mEntry = entry;
  mPath = path;
  mLoadPath = loadPath;
}

void ClapModule::Init(const std::string& path)
{
  Open(path);
  if (mInitialised)
    return;
  if (!mEntry->init || !mEntry->get_factory || !mEntry->deinit)
    throw HostError("'" + path + "' is not a CLAP plug-in: its entry is incomplete");
  if (!mEntry->init(mLoadPath.c_str()))
    throw HostError("plug-in '" + path + "' refused to initialise");
  mInitialised = true;
}

const void* ClapModule::Factory(const char* factoryId) const
{
  if (!mEntry || !mEntry->get_factory)
    return nullptr;
  return mEntry->get_factory(factoryId);
}

const clap_plugin_factory_t* ClapModule::PluginFactory() const
{
  return static_cast<const clap_plugin_factory_t*>(Factory(CLAP_PLUGIN_FACTORY_ID));
}

const clap_preset_discovery_factory_t* ClapModule::PresetDiscoveryFactory() const
{
  auto* factory =
      static_cast<const clap_preset_discovery_factory_t*>(Factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
  if (!factory)
    factory =
        static_cast<const clap_preset_discovery_factory_t*>(Factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT));
  return factory;
}
