#pragma once
#include <string>

#include "clap/clap.h"

// One loaded .clap bundle: the shared object and its exported entry.
// Open() only maps the file and finds `clap_entry`; Init() calls the entry's
// init with the bundle path (made absolute: a bare file name is the file in
// the current folder, never one on the library path) and the destructor
// balances it with deinit before unmapping. Tests that probe the entry
// themselves use Entry() directly and leave Init() alone.
class ClapModule
{
public:
  ClapModule() = default;
  ~ClapModule();
  ClapModule(const ClapModule&) = delete;
  ClapModule& operator=(const ClapModule&) = delete;

  // Throws HostError when the file is missing, cannot be loaded, exports no
  // entry or was built against an incompatible CLAP version.
  void Open(const std::string& path);
  // Opens (when not open yet) and initialises the entry; throws when the
  // entry's init refuses.
  void Init(const std::string& path);

  const clap_plugin_entry_t* Entry() const { return mEntry; }
  const std::string& Path() const { return mPath; }
  // The path the loader opened and the entry's init is given: absolute.
  const std::string& LoadPath() const { return mLoadPath; }
  // The factory with this id, or null.
  const void* Factory(const char* factoryId) const;

  const clap_plugin_factory_t* PluginFactory() const;
  const clap_preset_discovery_factory_t* PresetDiscoveryFactory() const;

private:
  void* mHandle = nullptr;                     // dlopen handle
  const clap_plugin_entry_t* mEntry = nullptr; // the exported entry
  std::string mPath;                           // path as the user named it, for messages
  std::string mLoadPath;                       // path given to the loader and the entry
  bool mInitialised = false;                   // init succeeded, deinit owed
};
