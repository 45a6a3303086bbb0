/*
 * Lets the host ask the plug-in to load a preset found through preset discovery, and lets the
 * plug-in report back.
 */
#pragma once
#include "../plugin.h"

static const CLAP_CONSTEXPR char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
// Id used by hosts built before the extension was finalised.
static const CLAP_CONSTEXPR char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_plugin_preset_load
{
  // location_kind is a clap_preset_discovery_location_kind.
  bool(CLAP_ABI* from_location)(const clap_plugin_t* plugin, uint32_t location_kind,
                                const char* location, const char* load_key);
} clap_plugin_preset_load_t;

typedef struct clap_host_preset_load
{
  // os_error and msg describe why the load named by location and load_key failed.
  void(CLAP_ABI* on_error)(const clap_host_t* host, uint32_t location_kind, const char* location,
                           const char* load_key, int32_t os_error, const char* msg);
  // Sent after a preset has been loaded.
  void(CLAP_ABI* loaded)(const clap_host_t* host, uint32_t location_kind, const char* location,
                         const char* load_key);
} clap_host_preset_load_t;

#ifdef __cplusplus
}
#endif
