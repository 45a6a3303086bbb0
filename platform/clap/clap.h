#pragma once
// Our declaration of the CLAP 1.2.10 C ABI: entry, factories, plug-in, host,
// process and events, streams and the extensions this project uses. Layouts
// and ids are the standard's, so any CLAP host or plug-in interoperates.

#include "audio-buffer.h"
#include "color.h"
#include "entry.h"
#include "events.h"
#include "fixedpoint.h"
#include "host.h"
#include "id.h"
#include "plugin-features.h"
#include "plugin.h"
#include "process.h"
#include "stream.h"
#include "string-sizes.h"
#include "timestamp.h"
#include "universal-plugin-id.h"
#include "version.h"

#include "factory/plugin-factory.h"
#include "factory/preset-discovery.h"

#include "ext/audio-ports-config.h"
#include "ext/audio-ports.h"
#include "ext/gui.h"
#include "ext/latency.h"
#include "ext/log.h"
#include "ext/params.h"
#include "ext/posix-fd-support.h"
#include "ext/preset-load.h"
#include "ext/render.h"
#include "ext/state.h"
#include "ext/tail.h"
#include "ext/thread-check.h"
#include "ext/timer-support.h"
