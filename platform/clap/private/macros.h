#pragma once
// Calling convention, export and language helpers shared by every CLAP
// declaration. The ABI is plain C; C++ users get the same layouts.

#if defined(_WIN32) || defined(__CYGWIN__)
#  define CLAP_ABI __cdecl
#  define CLAP_EXPORT __declspec(dllexport)
#else
#  define CLAP_ABI
#  if defined(__GNUC__) && __GNUC__ >= 4
#    define CLAP_EXPORT __attribute__((visibility("default")))
#  else
#    define CLAP_EXPORT
#  endif
#endif

#ifdef __cplusplus
#  define CLAP_CONSTEXPR constexpr
#  define CLAP_NODISCARD [[nodiscard]]
#else
#  define CLAP_CONSTEXPR
#  define CLAP_NODISCARD
#endif

#ifndef __cplusplus
#  include <stdbool.h>
#endif
#include <stddef.h>
#include <stdint.h>
