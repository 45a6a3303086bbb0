#!/usr/bin/env bash
# Bytes per second the editor sends to the X server (100 % and 200 %, silence
# and music), for each Moxbar.clap given, one after the other in one run:
#   bash tools/measure-wire.sh before/Moxbar.clap build/release/Moxbar.clap
# Needs Xvfb and a build of tools/wire-meter (build/release, or WIRE_METER=path).
set -euo pipefail
meter=${WIRE_METER:-$(dirname "$0")/../build/release/tools/wire-meter/wire-meter}
seconds=${SECONDS_PER_CASE:-3}
for module in "$@"; do
  echo "== $module"
  "$meter" "$module" "$seconds"
done
