#!/usr/bin/env bash
# The main job: installs the dependencies, builds, and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
./build/release/tools/pitch-demo/pitch-demo
