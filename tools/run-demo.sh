#!/usr/bin/env bash
# The main job: installs the Debian packages, builds the plug-in and the
# command-line host, installs Moxbar.clap for this user (~/.clap, with its
# Moxbar-resources/ folder beside it), then makes a few seconds of plucked
# chords and melody and renders them through two factory presets with the
# host, the installed plug-in loaded through its CLAP entry like any host
# would.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

# Its own build folder, without tests and benchmarks, so the demo builds in
# seconds and leaves build/release to the test script.
build=build/demo
clap_dir="$HOME/.clap"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOXBAR_BUILD_TESTS=OFF -DMOXBAR_BUILD_BENCH=OFF \
  -DMOXBAR_CLAP_INSTALL_DIR="$clap_dir" >/dev/null
cmake --build "$build" -j "$(nproc)" --target Moxbar clap-host demo-input
cmake --install "$build" >/dev/null
echo "installed: $clap_dir/Moxbar.clap (resources in $clap_dir/Moxbar-resources/)"

out="$PWD/$build/audio"
mkdir -p "$out"
input="$out/moxbar-demo-input.wav"
"$build/tools/demo-input/demo-input" "$input" >/dev/null

host="$build/tools/clap-host/clap-host"
plugin="$clap_dir/Moxbar.clap"
echo
echo "demo input:  $input"
"$host" render "$plugin" "$input" "$out/moxbar-demo-default.wav" --preset "Default"
"$host" render "$plugin" "$input" "$out/moxbar-demo-piano-in-the-cave.wav" --preset "Piano in the Cave"
echo
echo "Listen to the three files in $out/"
echo "(list the plug-in's parameters and presets: $host list $plugin)"
