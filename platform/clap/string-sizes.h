#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum
{
  CLAP_NAME_SIZE = 256, // fixed-size display names, zero terminated
  CLAP_PATH_SIZE = 1024, // module paths and the like, zero terminated
};

#ifdef __cplusplus
}
#endif
