#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ClapModule.h"
#include "clap/clap.h"

// One preset as a provider reported it.
struct PresetEntry
{
  std::string mProviderId;             // provider that listed it
  uint32_t mLocationKind = 0;          // CLAP_PRESET_DISCOVERY_LOCATION_*
  std::string mLocation;               // file path; empty for kind "plug-in"
  bool mHasLocation = false;           // false when the location is null
  std::string mName;                   // preset name
  std::string mLoadKey;                // load key, empty when none was given
  bool mHasLoadKey = false;            // false when the load key is null
  std::vector<std::string> mPluginIds; // "abi:id" of each plug-in it is for
  uint32_t mFlags = 0;                 // CLAP_PRESET_DISCOVERY_* flags
};

struct PresetLocation
{
  std::string mName;         // display name
  uint32_t mKind = 0;        // CLAP_PRESET_DISCOVERY_LOCATION_*
  std::string mLocation;     // path, empty for kind "plug-in"
  bool mHasLocation = false; // false when the location is null
  uint32_t mFlags = 0;       // CLAP_PRESET_DISCOVERY_* flags
};

// Indexes the presets of a bundle the way a host's preset browser does:
// every provider of the preset-discovery factory is created, initialised,
// asked for the metadata of each location it declared and destroyed again.
// Runs on the calling thread; nothing is kept of the providers.
class PresetIndex
{
public:
  // Throws HostError when a provider fails to create or initialise.
  void Scan(const ClapModule& module);

  const std::vector<PresetLocation>& Locations() const { return mLocations; }
  const std::vector<PresetEntry>& Presets() const { return mPresets; }

  // By load key first, then by name (the first of equal names); nullopt
  // when neither matches.
  std::optional<PresetEntry> Find(const std::string& keyOrName) const;

private:
  std::vector<PresetLocation> mLocations; // every declared location
  std::vector<PresetEntry> mPresets;      // every preset, in report order
};
