/*
 * Serves CLAP preset discovery. The factory lists one provider, and clap_create_preset_provider
 * checks the indexer and provider id before heap-allocating an IPlugCLAPPresetProvider whose
 * mProvider record carries the static callbacks. Each callback recovers the object through Self
 * and forwards to a member. Init builds a temporary plug-in against a host that answers nothing,
 * copies the names of the made preset slots, declares one factory location and sets mInitialized.
 * GetMetadata then replays those presets to the receiver, and Destroy deletes the object.
 */
#include "IPlugCLAPPresetProvider.h"

#include <cstring>
#include <memory>
#include <new>

#include "Moxbar.h"
#include "MoxbarConfig.h"
#include "MoxbarEntry.h"

const clap_preset_discovery_provider_descriptor gPresetProviderDesc = {
  CLAP_VERSION_INIT, MOXBAR_PLUGIN_ID, MOXBAR_PROVIDER_NAME, MOXBAR_VENDOR};

namespace
{
const void* NoExtension(const clap_host*, const char*) { return nullptr; }
void NoRequest(const clap_host*) {}

// The host handed to the temporary instance: it answers nothing.
const clap_host kPresetDiscoveryHost = {CLAP_VERSION_INIT, nullptr, "Preset discovery", "", "", "1.0.0",
                                        NoExtension, NoRequest, NoRequest, NoRequest};

// The location string is null and the kind is plug-in internal; GetMetadataImpl accepts only that
// pairing.
const clap_preset_discovery_location kFactoryPresetsLocation = {
  CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Factory Presets", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr};

// A plain function, so it fits the Factory pointer type held in mFactory.
iplug::Plugin* ForwardToMakePlug(const iplug::InstanceInfo& info) { return iplug::MakePlug(info); }

iplug::IPlugCLAPPresetProvider* Self(const clap_preset_discovery_provider* provider)
{
  // The constructor stores this in provider_data, so the cast gets the object back.
  return static_cast<iplug::IPlugCLAPPresetProvider*>(provider->provider_data);
}
} // namespace

namespace iplug
{
IPlugCLAPPresetProvider::IPlugCLAPPresetProvider(const clap_preset_discovery_indexer* indexer,
                                                 const clap_plugin_descriptor* pluginDesc)
  : mProvider{&gPresetProviderDesc, this, Init, Destroy, GetMetadata, GetExtension}
  , mIndexer(indexer)
  , mPluginDesc(pluginDesc)
  , mFactory(ForwardToMakePlug)
{
}

bool IPlugCLAPPresetProvider::Init(const clap_preset_discovery_provider* provider)
{
  return Self(provider)->InitImpl();
}

bool IPlugCLAPPresetProvider::InitImpl()
{
  // A repeated Init succeeds without rebuilding the list or declaring the location again.
  if (mInitialized)
    return true;

  clap_host host = kPresetDiscoveryHost; // outlives the temporary instance
  const InstanceInfo info{mPluginDesc, &host, true};
  std::unique_ptr<Plugin> plug;
  try
  {
    // An exception from the factory must not cross into the C host, so it becomes a failed Init.
    plug.reset(mFactory(info));
  }
  catch (...)
  {
    return false;
  }
  if (!plug)
    return false;

  // An earlier attempt may have filled the list and then failed at the declaration; clearing it
  // here prevents duplicate presets.
  mPresets.clear();
  try
  {
    const int n = plug->NPresets();
    for (int i = 0; i < n; ++i)
    {
      // Unmade slots are skipped, so load keys can have gaps: with slots 0 and 2 made, the keys
      // are "0" and "2".
      if (!plug->IsPresetMade(i))
        continue;
      mPresets.push_back(Preset{plug->GetPresetName(i), std::to_string(i)});
    }
  }
  catch (...)
  {
    return false; // the instance goes with the unique_ptr
  }
  // The instance is deleted before the indexer is called.
  plug.reset();

  // With no presets, no location is declared, yet Init still succeeds and GetMetadata lists
  // nothing.
  if (!mPresets.empty())
  {
    clap_preset_discovery_location location = kFactoryPresetsLocation;
    try
    {
      if (!mIndexer->declare_location(mIndexer, &location))
        return false;
    }
    catch (...)
    {
      return false;
    }
  }
  mInitialized = true;
  return true;
}

bool IPlugCLAPPresetProvider::GetMetadata(const clap_preset_discovery_provider* provider, uint32_t locationKind,
                                          const char* location,
                                          const clap_preset_discovery_metadata_receiver* receiver)
{
  return Self(provider)->GetMetadataImpl(locationKind, location, receiver);
}

bool IPlugCLAPPresetProvider::GetMetadataImpl(uint32_t locationKind, const char* location,
                                              const clap_preset_discovery_metadata_receiver* receiver) const
{
  // begin_preset and add_plugin_id are required; set_flags is optional and checked per preset.
  if (!receiver || location || locationKind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || !mInitialized ||
      !receiver->begin_preset || !receiver->add_plugin_id)
    return false;

  const clap_universal_plugin_id pluginId{"clap", mPluginDesc->id};
  for (const Preset& preset : mPresets)
  {
    // A false from begin_preset stops the listing, and the call reports failure.
    if (!receiver->begin_preset(receiver, preset.mPresetName.c_str(), preset.mLoadKey.c_str()))
      return false;
    receiver->add_plugin_id(receiver, &pluginId);
    if (receiver->set_flags)
      receiver->set_flags(receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
  }
  return true;
}

const void* IPlugCLAPPresetProvider::GetExtension(const clap_preset_discovery_provider*, const char*)
{
  return nullptr;
}

// This frees the object made by clap_create_preset_provider; the record the host holds is part of
// it.
void IPlugCLAPPresetProvider::Destroy(const clap_preset_discovery_provider* provider) { delete Self(provider); }
} // namespace iplug

uint32_t clap_preset_provider_count(const clap_preset_discovery_factory*) { return 1; }

const clap_preset_discovery_provider_descriptor* clap_preset_provider_descriptor(const clap_preset_discovery_factory*,
                                                                                 uint32_t index)
{
  // Only index 0 exists, matching the count of 1.
  return index == 0 ? &gPresetProviderDesc : nullptr;
}

const clap_preset_discovery_provider* clap_create_preset_provider(const clap_preset_discovery_factory*,
                                                                  const clap_preset_discovery_indexer* indexer,
                                                                  const char* providerId)
{
  // The entry's init count is read under the entry mutex, so no provider is made while the entry
  // is not initialised.
  std::lock_guard<std::mutex> lock(gClapEntryMutex);
  if (!indexer || gClapEntryInitCount == 0 || !indexer->declare_location || !providerId ||
      !clap_version_is_compatible(indexer->clap_version) || std::strcmp(providerId, gPresetProviderDesc.id) != 0)
    return nullptr;

  // With nothrow new, an allocation failure returns null to the host instead of throwing.
  auto* provider = new (std::nothrow) iplug::IPlugCLAPPresetProvider(indexer, gPluginDesc.get());
  if (!provider)
    return nullptr;
  return &provider->mProvider;
}

const clap_preset_discovery_factory clap_preset_factory = {clap_preset_provider_count,
                                                           clap_preset_provider_descriptor,
                                                           clap_create_preset_provider};
