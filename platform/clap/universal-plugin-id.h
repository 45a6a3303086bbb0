#pragma once
#include "private/macros.h"

#ifdef __cplusplus
extern "C" {
#endif

// Names a plug-in across formats: abi "clap" with the descriptor's id.
typedef struct clap_universal_plugin_id
{
  const char* abi;
  const char* id;
} clap_universal_plugin_id_t;

#ifdef __cplusplus
}
#endif
