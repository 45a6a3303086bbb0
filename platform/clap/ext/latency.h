/*
 * Lets the plug-in report its processing delay in samples, and tell the host when that delay
 * changes.
 */
#pragma once
#include "../plugin.h"

static const CLAP_CONSTEXPR char CLAP_EXT_LATENCY[] = "clap.latency";

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_plugin_latency
{
  uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin); // samples
} clap_plugin_latency_t;

typedef struct clap_host_latency
{
  void(CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_latency_t;

#ifdef __cplusplus
}
#endif
