/*
 * Declares the tail extension: the plug-in reports its tail length in samples, and the host offers
 * a call for announcing that it changed.
 */
#pragma once
#include "../plugin.h"

static const CLAP_CONSTEXPR char CLAP_EXT_TAIL[] = "clap.tail";

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_plugin_tail
{
  uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin); // samples; UINT32_MAX: infinite
} clap_plugin_tail_t;

typedef struct clap_host_tail
{
  void(CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_tail_t;

#ifdef __cplusplus
}
#endif
