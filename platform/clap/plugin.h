/*
 * Declares a plug-in's descriptor and its instance; the instance pairs desc and plugin_data with
 * the table of calls the host makes over its life.
 */
#pragma once
#include "host.h"
#include "process.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_plugin_descriptor
{
  clap_version_t clap_version;
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;
  const char* const* features; // null terminated
} clap_plugin_descriptor_t;

typedef struct clap_plugin
{
  const clap_plugin_descriptor_t* desc;
  void* plugin_data;

  // The standard order is init after create, then activate, then start_processing and process,
  // then stop_processing, deactivate and finally destroy.
  bool(CLAP_ABI* init)(const struct clap_plugin* plugin);
  void(CLAP_ABI* destroy)(const struct clap_plugin* plugin);
  // min_frames_count and max_frames_count bound the frames_count of every later process call.
  bool(CLAP_ABI* activate)(const struct clap_plugin* plugin, double sample_rate,
                           uint32_t min_frames_count, uint32_t max_frames_count);
  void(CLAP_ABI* deactivate)(const struct clap_plugin* plugin);
  bool(CLAP_ABI* start_processing)(const struct clap_plugin* plugin);
  void(CLAP_ABI* stop_processing)(const struct clap_plugin* plugin);
  void(CLAP_ABI* reset)(const struct clap_plugin* plugin);
  clap_process_status(CLAP_ABI* process)(const struct clap_plugin* plugin,
                                         const clap_process_t* process);
  // Returns the table for an extension id such as CLAP_EXT_STATE, or null when the plug-in lacks
  // it.
  const void*(CLAP_ABI* get_extension)(const struct clap_plugin* plugin, const char* id);
  void(CLAP_ABI* on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

#ifdef __cplusplus
}
#endif
