#pragma once
#include "private/macros.h"

#ifdef __cplusplus
extern "C" {
#endif

// One port's channels for a process call. Exactly one of data32/data64 is
// used; bit i of constant_mask says channel i holds one value throughout.
typedef struct clap_audio_buffer
{
  float** data32;
  double** data64;
  uint32_t channel_count;
  uint32_t latency;
  uint64_t constant_mask;
} clap_audio_buffer_t;

#ifdef __cplusplus
}
#endif
