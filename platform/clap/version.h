#pragma once
// CLAP version triple carried by every record that crosses the ABI. A host
// or plug-in built against any 1.x revision is compatible with any other 1.x.
#include "private/macros.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_version
{
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
} clap_version_t;

#define CLAP_VERSION_MAJOR 1
#define CLAP_VERSION_MINOR 2
#define CLAP_VERSION_REVISION 10

#define CLAP_VERSION_INIT                                                                          \
  {                                                                                                \
    (uint32_t)CLAP_VERSION_MAJOR, (uint32_t)CLAP_VERSION_MINOR, (uint32_t)CLAP_VERSION_REVISION    \
  }

#define CLAP_VERSION_LT(maj, min, rev)                                                             \
  ((CLAP_VERSION_MAJOR < (maj)) || ((maj) == CLAP_VERSION_MAJOR && CLAP_VERSION_MINOR < (min)) ||  \
   ((maj) == CLAP_VERSION_MAJOR && (min) == CLAP_VERSION_MINOR && CLAP_VERSION_REVISION < (rev)))
#define CLAP_VERSION_EQ(maj, min, rev)                                                             \
  (((maj) == CLAP_VERSION_MAJOR) && ((min) == CLAP_VERSION_MINOR) && ((rev) == CLAP_VERSION_REVISION))
#define CLAP_VERSION_GE(maj, min, rev) (!CLAP_VERSION_LT(maj, min, rev))

#ifdef __cplusplus
static const CLAP_CONSTEXPR clap_version_t CLAP_VERSION = CLAP_VERSION_INIT;
#else
static const clap_version_t CLAP_VERSION = CLAP_VERSION_INIT;
#endif

// Versions 0.x were drafts; every 1.x is binary compatible.
static inline CLAP_CONSTEXPR bool clap_version_is_compatible(const clap_version_t v)
{
  return v.major >= 1;
}

#ifdef __cplusplus
}
#endif
