/*
 * Declares the preset-discovery factory and the tables passed both ways: the indexer the host
 * supplies, the providers the factory creates, and the metadata receiver a provider fills for one
 * location. A provider registers file types, locations and soundpacks through the indexer's
 * declare_ calls. It then describes each preset of a location through get_metadata.
 */
#pragma once
// Preset discovery: an indexer (the host) creates providers that declare
// where presets live and then report each preset's metadata to a receiver.
#include "../timestamp.h"
#include "../universal-plugin-id.h"
#include "../version.h"

// A plug-in that answers only this id is not found by hosts that ask for the compat id below, and
// the reverse; both ids name the same factory struct.
static const CLAP_CONSTEXPR char CLAP_PRESET_DISCOVERY_FACTORY_ID[] =
  "clap.preset-discovery-factory/2";
// Id used by hosts built before the factory was finalised.
static const CLAP_CONSTEXPR char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] =
  "clap.preset-discovery-factory/draft-2";

#ifdef __cplusplus
extern "C" {
#endif

// Values for the plain uint32_t kind of a location and for get_metadata's location_kind argument.
enum clap_preset_discovery_location_kind
{
  CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
  CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1,
};

// Bits ORed into the uint32_t flags of locations, soundpacks and set_flags; user content marked as
// a favourite is 2 | 8 = 10.
enum clap_preset_discovery_flags
{
  CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
  CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
  CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
  CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3,
};

// Callback table a host passes to get_metadata; receiver_data carries the host's own context,
// reached again through the receiver pointer that each call gets.
typedef struct clap_preset_discovery_metadata_receiver
{
  void* receiver_data;
  // Reports a failure with the operating system's error code and a message.
  void(CLAP_ABI* on_error)(const struct clap_preset_discovery_metadata_receiver* receiver,
                           int32_t os_error, const char* error_message);
  // Opens one preset named name; the add_ and set_ calls that follow describe that preset.
  bool(CLAP_ABI* begin_preset)(const struct clap_preset_discovery_metadata_receiver* receiver,
                               const char* name, const char* load_key);
  void(CLAP_ABI* add_plugin_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                const clap_universal_plugin_id_t* plugin_id);
  void(CLAP_ABI* set_soundpack_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                   const char* soundpack_id);
  void(CLAP_ABI* set_flags)(const struct clap_preset_discovery_metadata_receiver* receiver,
                            uint32_t flags);
  void(CLAP_ABI* add_creator)(const struct clap_preset_discovery_metadata_receiver* receiver,
                              const char* creator);
  void(CLAP_ABI* set_description)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                  const char* description);
  // Both times are clap_timestamp seconds, CLAP_TIMESTAMP_UNKNOWN (0) when not known.
  void(CLAP_ABI* set_timestamps)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                 clap_timestamp creation_time, clap_timestamp modification_time);
  void(CLAP_ABI* add_feature)(const struct clap_preset_discovery_metadata_receiver* receiver,
                              const char* feature);
  void(CLAP_ABI* add_extra_info)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                 const char* key, const char* value);
} clap_preset_discovery_metadata_receiver_t;

// A file type a provider registers through the indexer's declare_filetype.
typedef struct clap_preset_discovery_filetype
{
  const char* name;
  const char* description;
  const char* file_extension;
} clap_preset_discovery_filetype_t;

// A place where presets live, passed to declare_location; its kind and location come back later as
// the arguments of get_metadata.
typedef struct clap_preset_discovery_location
{
  // OR of clap_preset_discovery_flags applying to the presets found there.
  uint32_t flags;
  const char* name;
  uint32_t kind;
  const char* location; // a path for FILE, null for PLUGIN
} clap_preset_discovery_location_t;

// A soundpack passed to declare_soundpack; set_soundpack_id on the receiver refers to it by this
// id.
typedef struct clap_preset_discovery_soundpack
{
  uint32_t flags;
  const char* id;
  const char* name;
  const char* description;
  const char* homepage_url;
  const char* vendor;
  const char* image_path;
  // Seconds since the epoch, CLAP_TIMESTAMP_UNKNOWN (0) when not known.
  clap_timestamp release_timestamp;
} clap_preset_discovery_soundpack_t;

// Lets a host list providers through count and get_descriptor before creating one; id is the
// string that create takes.
typedef struct clap_preset_discovery_provider_descriptor
{
  // clap_version_is_compatible accepts it whenever major is 1 or more.
  clap_version_t clap_version;
  const char* id;
  const char* name;
  const char* vendor;
} clap_preset_discovery_provider_descriptor_t;

// An instance made by the factory's create; desc points at its descriptor, and provider_data
// carries the provider's own state between calls.
typedef struct clap_preset_discovery_provider
{
  const clap_preset_discovery_provider_descriptor_t* desc;
  void* provider_data;
  bool(CLAP_ABI* init)(const struct clap_preset_discovery_provider* provider);
  void(CLAP_ABI* destroy)(const struct clap_preset_discovery_provider* provider);
  // Describes every preset in one location to metadata_receiver; location_kind holds a
  // clap_preset_discovery_location_kind value, and location holds the path, or null for PLUGIN.
  bool(CLAP_ABI* get_metadata)(const struct clap_preset_discovery_provider* provider,
                               uint32_t location_kind, const char* location,
                               const clap_preset_discovery_metadata_receiver_t* metadata_receiver);
  // Returns the table for extension_id, or null when the provider lacks it.
  const void*(CLAP_ABI* get_extension)(const struct clap_preset_discovery_provider* provider,
                                       const char* extension_id);
} clap_preset_discovery_provider_t;

// Host side of discovery, handed to create; providers call its declare_ functions, each returning
// a bool for acceptance.
typedef struct clap_preset_discovery_indexer
{
  clap_version_t clap_version;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  void* indexer_data;
  bool(CLAP_ABI* declare_filetype)(const struct clap_preset_discovery_indexer* indexer,
                                   const clap_preset_discovery_filetype_t* filetype);
  bool(CLAP_ABI* declare_location)(const struct clap_preset_discovery_indexer* indexer,
                                   const clap_preset_discovery_location_t* location);
  bool(CLAP_ABI* declare_soundpack)(const struct clap_preset_discovery_indexer* indexer,
                                    const clap_preset_discovery_soundpack_t* soundpack);
  const void*(CLAP_ABI* get_extension)(const struct clap_preset_discovery_indexer* indexer,
                                       const char* extension_id);
} clap_preset_discovery_indexer_t;

// Found under either factory id; count and get_descriptor list providers by index, and create
// builds one from a descriptor id, bound to an indexer.
typedef struct clap_preset_discovery_factory
{
  uint32_t(CLAP_ABI* count)(const struct clap_preset_discovery_factory* factory);
  const clap_preset_discovery_provider_descriptor_t*(CLAP_ABI* get_descriptor)(
    const struct clap_preset_discovery_factory* factory, uint32_t index);
  const clap_preset_discovery_provider_t*(CLAP_ABI* create)(
    const struct clap_preset_discovery_factory* factory,
    const clap_preset_discovery_indexer_t* indexer, const char* provider_id);
} clap_preset_discovery_factory_t;

#ifdef __cplusplus
}
#endif
