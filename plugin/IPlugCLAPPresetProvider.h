#pragma once
// Lists the factory presets to a host's preset indexer. The provider has no
// preset table of its own: its first Init builds a throw-away plug-in
// instance, reads the made preset slots' names from it and deletes it.
//
// Calls on one provider must not overlap (the indexer's order is create,
// init, get_metadata..., destroy); different providers are independent.

#include <string>
#include <vector>

#include "clap/clap.h"

namespace iplug
{
struct InstanceInfo;
class Plugin;

class IPlugCLAPPresetProvider
{
public:
  struct Preset
  {
    std::string mPresetName; // as the plug-in names the slot
    std::string mLoadKey; // the slot index in decimal, "0" .. "16"
  };

  using Factory = Plugin* (*)(const InstanceInfo& info);

  IPlugCLAPPresetProvider(const clap_preset_discovery_indexer* indexer, const clap_plugin_descriptor* pluginDesc);

  static bool Init(const clap_preset_discovery_provider* provider);
  static void Destroy(const clap_preset_discovery_provider* provider);
  static bool GetMetadata(const clap_preset_discovery_provider* provider, uint32_t locationKind,
                          const char* location, const clap_preset_discovery_metadata_receiver* receiver);
  static const void* GetExtension(const clap_preset_discovery_provider* provider, const char* extensionId);

  clap_preset_discovery_provider mProvider; // the record the indexer calls through
  const clap_preset_discovery_indexer* mIndexer; // receives the location declaration
  const clap_plugin_descriptor* mPluginDesc; // its id goes out with every preset
  Factory mFactory; // builds the temporary instance
  std::vector<Preset> mPresets; // found by Init, in slot order
  bool mInitialized = false; // set by a successful Init

private:
  bool InitImpl();
  bool GetMetadataImpl(uint32_t locationKind, const char* location,
                       const clap_preset_discovery_metadata_receiver* receiver) const;
};
} // namespace iplug

extern const clap_preset_discovery_provider_descriptor gPresetProviderDesc;
extern const clap_preset_discovery_factory clap_preset_factory;

uint32_t clap_preset_provider_count(const clap_preset_discovery_factory* factory);
const clap_preset_discovery_provider_descriptor* clap_preset_provider_descriptor(
  const clap_preset_discovery_factory* factory, uint32_t index);
const clap_preset_discovery_provider* clap_create_preset_provider(const clap_preset_discovery_factory* factory,
                                                                  const clap_preset_discovery_indexer* indexer,
                                                                  const char* providerId);
