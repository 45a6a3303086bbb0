#pragma once
// The module's entry state: how many times the host initialised the entry,
// the bundle path it gave, and the one plug-in descriptor. Every access goes
// through gClapEntryMutex; the entry counts as initialised while
// gClapEntryInitCount is above 0.

#include <memory>
#include <mutex>
#include <string>

#include "clap/clap.h"
#include "igraphics/IColor.h"

namespace iplug
{
struct InstanceInfo;
class Plugin;

// The single place where a Moxbar is constructed; serialised by a
// function-static recursive mutex. Never null: a failure throws.
Plugin* MakePlug(const InstanceInfo& info);
} // namespace iplug

extern std::mutex gClapEntryMutex; // serialises every entry-state access
extern int gClapEntryInitCount; // successful clap_init calls not yet undone
extern std::string gPluginPath; // path of the first successful clap_init
extern std::unique_ptr<clap_plugin_descriptor> gPluginDesc; // null while uninitialised

bool clap_init(const char* pluginPath);
void clap_deinit();
const void* clap_get_factory(const char* factoryId);
uint32_t clap_get_plugin_count(const clap_plugin_factory* factory);
const clap_plugin_descriptor* clap_get_plugin_descriptor(const clap_plugin_factory* factory, uint32_t index);
const clap_plugin* clap_create_plugin(const clap_plugin_factory* factory, const clap_host* host,
                                      const char* pluginId);

extern const clap_plugin_factory clap_factory;

// Colours of the editor's version label (alpha, red, green, blue).
extern const iplug::igraphics::IColor kTransparent;
extern const iplug::igraphics::IColor kBlack;
