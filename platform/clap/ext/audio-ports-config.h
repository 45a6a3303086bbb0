/*
 * Lets a plug-in offer a list of fixed port layouts for the host to choose from, and lets the host
 * be told when that list changes.
 */
#pragma once
#include "audio-ports.h"

static const CLAP_CONSTEXPR char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";
static const CLAP_CONSTEXPR char CLAP_EXT_AUDIO_PORTS_CONFIG_INFO[] =
  "clap.audio-ports-config-info/1";
// Id used by hosts built before the info extension was finalised.
static const CLAP_CONSTEXPR char CLAP_EXT_AUDIO_PORTS_CONFIG_INFO_COMPAT[] =
  "clap.audio-ports-config-info/draft-0";

#ifdef __cplusplus
extern "C" {
#endif

// The main_input and main_output fields matter only when the matching has_ flag is set.
typedef struct clap_audio_ports_config
{
  clap_id id;
  char name[CLAP_NAME_SIZE];
  uint32_t input_port_count;
  uint32_t output_port_count;
  bool has_main_input;
  uint32_t main_input_channel_count;
  const char* main_input_port_type;
  bool has_main_output;
  uint32_t main_output_channel_count;
  const char* main_output_port_type;
} clap_audio_ports_config_t;

typedef struct clap_plugin_audio_ports_config
{
  // count and get walk the configurations by index; select takes a configuration's id.
  uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
  bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index,
                      clap_audio_ports_config_t* config);
  bool(CLAP_ABI* select)(const clap_plugin_t* plugin, clap_id config_id);
} clap_plugin_audio_ports_config_t;

typedef struct clap_plugin_audio_ports_config_info
{
  clap_id(CLAP_ABI* current_config)(const clap_plugin_t* plugin);
  // Gives port info for any configuration without selecting it.
  bool(CLAP_ABI* get)(const clap_plugin_t* plugin, clap_id config_id, uint32_t port_index,
                      bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_config_info_t;

typedef struct clap_host_audio_ports_config
{
  // Asks the host to read the list again.
  void(CLAP_ABI* rescan)(const clap_host_t* host);
} clap_host_audio_ports_config_t;

#ifdef __cplusplus
}
#endif
