#!/usr/bin/env bash
# Checks Moxbar.clap in a real CLAP host: runs the plug-in scanner of
# Debian's qtractor package on the built module and checks that it lists
# "Moxbar" with its 11 parameters. Installs qtractor when missing. Not part
# of CI (qtractor pulls in a desktop's worth of packages).
#   tools/check-qtractor.sh [path/to/Moxbar.clap]   (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
module=${1:-build/release/Moxbar.clap}
expected_params=11

if [ ! -f "$module" ]; then
  echo "check-qtractor: no module at $module (build first: cmake --build build/release)" >&2
  exit 1
fi
module=$(readlink -f "$module")

scanner=$(ls /usr/lib/*/qtractor/qtractor_plugin_scan 2>/dev/null | head -n 1 || true)
if [ -z "$scanner" ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -q
  $sudo_cmd apt-get install -y -q --no-install-recommends qtractor
  scanner=$(ls /usr/lib/*/qtractor/qtractor_plugin_scan | head -n 1)
fi

# The scanner reads "TYPE:path" lines on its standard input and answers
# each plug-in found with one "|"-separated line on standard output;
# diagnostics go to standard error. It needs no display.
echo "scanner: $scanner"
echo "module:  $module"
output=$(printf 'CLAP:%s\n' "$module" | QT_QPA_PLATFORM=offscreen timeout 60 "$scanner" 2>&1) || true
echo "--- scanner output"
printf '%s\n' "$output"
echo "---"

line=$(printf '%s\n' "$output" | grep -m 1 '^CLAP|' || true)
if [ -z "$line" ]; then
  echo "check-qtractor: FAILED: the scanner listed no CLAP plug-in" >&2
  exit 1
fi
IFS='|' read -r -a fields <<<"$line"
name=${fields[1]:-}
if [ "$name" != "Moxbar" ]; then
  echo "check-qtractor: FAILED: expected the name Moxbar, got '$name'" >&2
  exit 1
fi
# The line reads: CLAP|name|audio ins:outs|MIDI ins:outs|parameter ins:outs|
# flags|path|index|unique id.
params=${fields[4]%%:*}
if [ "$params" != "$expected_params" ]; then
  echo "check-qtractor: FAILED: expected $expected_params parameters, the scanner saw '${fields[4]:-}'" >&2
  exit 1
fi
echo "check-qtractor: OK: qtractor lists Moxbar with $expected_params parameters"
