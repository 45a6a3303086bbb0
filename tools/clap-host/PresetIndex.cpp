/*
 * Collects what a bundle's preset-discovery providers report: for each provider Scan builds an
 * indexer and a metadata receiver whose callbacks reach a ScanContext through their data pointers.
 * During init the provider declares locations, which are appended to the index's list.
 * get_metadata then calls begin_preset, which appends an entry that later add_plugin_id and
 * set_flags calls fill in. The other callbacks accept or ignore what they get. Find looks presets
 * up afterwards by load key, then by name.
 */
#include "PresetIndex.h"

#include "HostError.h"

namespace
{
// The indexer and metadata receiver records point back at this while one
// provider is being read.
struct ScanContext
{
  std::vector<PresetLocation>* mLocations; // where declared locations go
  std::vector<PresetEntry>* mPresets;      // where presets go
  std::string mProviderId;                 // provider being read
  PresetLocation mCurrentLocation;         // location being read
  // Reset before each location, so metadata arriving before that location's first begin_preset is
  // dropped instead of landing on the previous location's last preset.
  bool mInPreset = false;                  // a begin_preset was accepted
};

ScanContext* ContextOf(const clap_preset_discovery_indexer_t* indexer)
{
  return static_cast<ScanContext*>(indexer->indexer_data);
}

ScanContext* ContextOf(const clap_preset_discovery_metadata_receiver_t* receiver)
{
  return static_cast<ScanContext*>(receiver->receiver_data);
}

// Returns the preset begun last, or null when no begin_preset came for the current location.
PresetEntry* CurrentPreset(const clap_preset_discovery_metadata_receiver_t* receiver)
{
  ScanContext* context = ContextOf(receiver);
  if (!context->mInPreset || context->mPresets->empty())
    return nullptr;
  return &context->mPresets->back();
}

// Filetypes and soundpacks are accepted without being stored.
bool DeclareFiletype(const clap_preset_discovery_indexer_t*, const clap_preset_discovery_filetype_t*)
{
  return true;
}

bool DeclareLocation(const clap_preset_discovery_indexer_t* indexer,
                     const clap_preset_discovery_location_t* location)
{
  if (!location)
    return false;
  PresetLocation entry;
  // Null name and location become empty strings; mHasLocation remembers a null location so that
  // Scan can hand get_metadata null again instead of an empty string.
  entry.mName = location->name ? location->name : "";
  entry.mKind = location->kind;
  entry.mHasLocation = location->location != nullptr;
  entry.mLocation = location->location ? location->location : "";
  entry.mFlags = location->flags;
  ContextOf(indexer)->mLocations->push_back(entry);
  return true;
}

bool DeclareSoundpack(const clap_preset_discovery_indexer_t*, const clap_preset_discovery_soundpack_t*)
{
  return true;
}

const void* IndexerExtension(const clap_preset_discovery_indexer_t*, const char*)
{
  return nullptr;
}

void OnError(const clap_preset_discovery_metadata_receiver_t*, int32_t, const char*) {}

bool BeginPreset(const clap_preset_discovery_metadata_receiver_t* receiver, const char* name,
                 const char* loadKey)
{
  ScanContext* context = ContextOf(receiver);
  // Each preset takes the provider id and the location being read from the context at the moment
  // begin_preset is called.
  PresetEntry entry;
  entry.mProviderId = context->mProviderId;
  entry.mLocationKind = context->mCurrentLocation.mKind;
  entry.mLocation = context->mCurrentLocation.mLocation;
  entry.mHasLocation = context->mCurrentLocation.mHasLocation;
  entry.mName = name ? name : "";
  entry.mHasLoadKey = loadKey != nullptr;
  entry.mLoadKey = loadKey ? loadKey : "";
  context->mPresets->push_back(entry);
  context->mInPreset = true;
  return true;
}

void AddPluginId(const clap_preset_discovery_metadata_receiver_t* receiver,
                 const clap_universal_plugin_id_t* id)
{
  PresetEntry* preset = CurrentPreset(receiver);
  // Ids are stored as "abi:id" with a null part left empty, so abi "clap" and id "x" give
  // "clap:x".
  if (preset && id)
    preset->mPluginIds.push_back(std::string(id->abi ? id->abi : "") + ":" + (id->id ? id->id : ""));
}

void SetSoundpackId(const clap_preset_discovery_metadata_receiver_t*, const char*) {}

void SetFlags(const clap_preset_discovery_metadata_receiver_t* receiver, uint32_t flags)
{
  if (PresetEntry* preset = CurrentPreset(receiver))
    preset->mFlags = flags;
}

void IgnoreText(const clap_preset_discovery_metadata_receiver_t*, const char*) {}

void SetTimestamps(const clap_preset_discovery_metadata_receiver_t*, clap_timestamp, clap_timestamp) {}

void AddExtraInfo(const clap_preset_discovery_metadata_receiver_t*, const char*, const char*) {}
} // namespace

void PresetIndex::Scan(const ClapModule& module)
{
  // A rescan starts from empty lists, and a module without the factory leaves both empty.
  mLocations.clear();
  mPresets.clear();
  const clap_preset_discovery_factory_t* factory = module.PresetDiscoveryFactory();
  if (!factory)
    return;

  const uint32_t count = factory->count(factory);
  for (uint32_t i = 0; i < count; ++i)
  {
    const clap_preset_discovery_provider_descriptor_t* desc = factory->get_descriptor(factory, i);
    if (!desc || !desc->id)
      continue;

    // Context, indexer and receiver live on the stack for this provider only; the provider is
    // destroyed before they go out of scope.
    ScanContext context{&mLocations, &mPresets, desc->id, {}, false};
    clap_preset_discovery_indexer_t indexer{};
    indexer.clap_version = CLAP_VERSION;
    indexer.name = "moxbar clap-host";
    indexer.vendor = "Moxbar project";
    indexer.url = "";
    indexer.version = "1.0.0";
    indexer.indexer_data = &context;
    indexer.declare_filetype = &DeclareFiletype;
    indexer.declare_location = &DeclareLocation;
    indexer.declare_soundpack = &DeclareSoundpack;
    indexer.get_extension = &IndexerExtension;

    const clap_preset_discovery_provider_t* provider = factory->create(factory, &indexer, desc->id);
    if (!provider)
      throw HostError(std::string("preset provider '") + desc->id + "' could not be created");
    // Locations this provider declares during init land from this index on, so only those are read
    // below.
    const size_t firstLocation = mLocations.size();
    if (!provider->init(provider))
    {
      // Destroyed before throwing; locations and presets gathered from earlier providers remain in
      // the lists.
      provider->destroy(provider);
      throw HostError(std::string("preset provider '") + desc->id + "' failed to initialise");
    }

    clap_preset_discovery_metadata_receiver_t receiver{};
    receiver.receiver_data = &context;
    receiver.on_error = &OnError;
    receiver.begin_preset = &BeginPreset;
    receiver.add_plugin_id = &AddPluginId;
    receiver.set_soundpack_id = &SetSoundpackId;
    receiver.set_flags = &SetFlags;
    receiver.add_creator = &IgnoreText;
    receiver.set_description = &IgnoreText;
    receiver.set_timestamps = &SetTimestamps;
    receiver.add_feature = &IgnoreText;
    receiver.add_extra_info = &AddExtraInfo;

    // Only locations inside the plug-in are read here; file locations would
    // need a directory walk, which no plug-in of this project asks for.
    for (size_t l = firstLocation; l < mLocations.size(); ++l)
    {
      // A copy, because the vector may grow while the provider runs, and a reference into it would
      // then dangle.
      const PresetLocation location = mLocations[l];
      if (location.mKind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN)
        continue;
      context.mCurrentLocation = location;
      context.mInPreset = false;
      provider->get_metadata(provider, location.mKind,
                             location.mHasLocation ? location.mLocation.c_str() : nullptr, &receiver);
    }
    provider->destroy(provider);
  }
}

// Both passes go in report order, so a name that equals another preset's load key finds that other
// preset first.
std::optional<PresetEntry> PresetIndex::Find(const std::string& keyOrName) const
{
  for (const PresetEntry& preset : mPresets)
    if (preset.mHasLoadKey && preset.mLoadKey == keyOrName)
      return preset;
  for (const PresetEntry& preset : mPresets)
    if (preset.mName == keyOrName)
      return preset;
  return std::nullopt;
}
