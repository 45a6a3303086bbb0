#pragma once
#include "private/macros.h"

// Beat and second positions in 31.32-style fixed point.
typedef int64_t clap_beattime;
typedef int64_t clap_sectime;

static const CLAP_CONSTEXPR int64_t CLAP_BEATTIME_FACTOR = 1LL << 31;
static const CLAP_CONSTEXPR int64_t CLAP_SECTIME_FACTOR = 1LL << 31;
