/*
 * Exposes the plug-in to a CLAP host. clap_init fills the single descriptor once per module and
 * counts repeat calls, and clap_deinit undoes them. The factories hand out that descriptor and
 * build instances through MakePlug. Every function that touches the entry state takes
 * gClapEntryMutex first, so init, deinit, factory lookup and creation never interleave.
 */
#include "MoxbarEntry.h"

#include <cstring>
#include <new>

#include "IPlugCLAPPresetProvider.h"
#include "Moxbar.h"
#include "MoxbarConfig.h"
#include "wdl/WDL_Mutex.h"

std::mutex gClapEntryMutex;
int gClapEntryInitCount = 0;
std::string gPluginPath;
std::unique_ptr<clap_plugin_descriptor> gPluginDesc;

const iplug::igraphics::IColor kTransparent(0, 0, 0, 0);
const iplug::igraphics::IColor kBlack(255, 0, 0, 0);

namespace iplug
{
Plugin* MakePlug(const InstanceInfo& info)
{
  // Constructions never overlap: the first envelope and detector of the
  // process fill shared tables that later instances only read.
  static WDL_Mutex sMutex;
  WDL_MutexLock lock(&sMutex);
  return new Moxbar(info);
}
} // namespace iplug

bool clap_init(const char* pluginPath)
{
  // A null or empty path is refused before the lock is taken, leaving the count unchanged.
  if (!pluginPath || pluginPath[0] == '\0')
    return false;

  std::lock_guard<std::mutex> lock(gClapEntryMutex);
  if (gClapEntryInitCount > 0)
  {
    // A repeated init must name the same bundle; only then does it raise the count, so two inits
    // need two deinits before the descriptor is freed.
    if (gPluginPath != pluginPath)
      return false;
    ++gClapEntryInitCount;
    return true;
  }

  // Copying the path may throw on allocation; the count is still 0 then, so the entry stays
  // uninitialised.
  try
  {
    gPluginPath = pluginPath;
  }
  catch (...)
  {
    return false;
  }

  gPluginDesc.reset(new (std::nothrow) clap_plugin_descriptor());
  if (!gPluginDesc)
  {
    gPluginPath.clear();
    return false;
  }

  // Static and null-terminated, so desc.features stays valid after clap_init returns; the
  // descriptor's other strings are literals as well.
  static const char* clap_features[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_FILTER,
                                        CLAP_PLUGIN_FEATURE_STEREO, nullptr};
  clap_plugin_descriptor& desc = *gPluginDesc;
  desc.clap_version = CLAP_VERSION;
  desc.id = MOXBAR_PLUGIN_ID;
  desc.name = MOXBAR_PLUGIN_NAME;
  desc.vendor = MOXBAR_VENDOR;
  desc.url = MOXBAR_URL;
  desc.manual_url = "";
  desc.support_url = desc.url;
  desc.version = MOXBAR_VERSION_STR;
  desc.description = MOXBAR_DESCRIPTION;
  desc.features = clap_features;
  // Set last, so the count only becomes 1 once every field is filled.
  gClapEntryInitCount = 1;
  return true;
}

void clap_deinit()
{
  std::lock_guard<std::mutex> lock(gClapEntryMutex);
  // An unmatched deinit is ignored instead of driving the count below 0.
  if (gClapEntryInitCount == 0)
    return;
  if (--gClapEntryInitCount == 0)
  {
    gPluginPath.clear();
    gPluginDesc.reset();
  }
}

const void* clap_get_factory(const char* factoryId)
{
  std::lock_guard<std::mutex> lock(gClapEntryMutex);
  // Before init no factory is handed out; the preset-discovery factory answers to both its current
  // and its compatibility identifier.
  if (!factoryId || gClapEntryInitCount == 0)
    return nullptr;
  if (std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) == 0)
    return &clap_factory;
  if (std::strcmp(factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
      std::strcmp(factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
    return &clap_preset_factory;
  return nullptr;
}

uint32_t clap_get_plugin_count(const clap_plugin_factory*) { return 1; }

const clap_plugin_descriptor* clap_get_plugin_descriptor(const clap_plugin_factory*, uint32_t index)
{
  const clap_plugin_descriptor* desc = nullptr;
  {
    std::lock_guard<std::mutex> lock(gClapEntryMutex);
    if (gClapEntryInitCount > 0)
      desc = gPluginDesc.get();
  }
  // Only index 0 exists, matching clap_get_plugin_count.
  return index == 0 ? desc : nullptr;
}

const clap_plugin* clap_create_plugin(const clap_plugin_factory*, const clap_host* host, const char* pluginId)
{
  std::lock_guard<std::mutex> lock(gClapEntryMutex);
  if (!host || !pluginId)
    return nullptr;
  // Creation needs a live entry, a host with a compatible version and the descriptor's exact
  // identifier.
  if (!gPluginDesc || gClapEntryInitCount == 0)
    return nullptr;
  if (!clap_version_is_compatible(host->clap_version))
    return nullptr;
  if (std::strcmp(pluginId, gPluginDesc->id) != 0)
    return nullptr;

  const iplug::InstanceInfo info{gPluginDesc.get(), host, false};
  try
  {
    iplug::Plugin* plug = iplug::MakePlug(info);
    return plug->clapPlugin();
  }
  catch (...)
  {
    // The host can only be told by a null result (memory exhaustion).
    return nullptr;
  }
}

const clap_plugin_factory clap_factory = {clap_get_plugin_count, clap_get_plugin_descriptor, clap_create_plugin};

extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry = {CLAP_VERSION_INIT, clap_init, clap_deinit,
                                                               clap_get_factory};
