#!/usr/bin/env bash
# Peak memory and wall time of `clap-host render` on a long recording, for
# two builds of the host in one run, and whether their outputs are the same
# (to a file and through a FIFO). The recording is the demo song
# repeated to MINUTES (16-bit stereo, 44.1 kHz), rendered through Moxbar.
#   tools/measure-render.sh BASELINE_HOST [HOST] [MINUTES]
#     HOST defaults to build/release/tools/clap-host/clap-host, MINUTES to 20.
# Needs /usr/bin/time (Debian package time); the files go to a temporary
# folder ($TMPDIR), about 0.6 GB per 10 minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
baseline=$(readlink -f "${1:?usage: tools/measure-render.sh BASELINE_HOST [HOST] [MINUTES]}")
host=$(readlink -f "${2:-build/release/tools/clap-host/clap-host}")
minutes=${3:-20}
module=$(readlink -f build/release/Moxbar.clap)
demo=build/release/tools/demo-input/demo-input
for f in "$baseline" "$host" "$module" "$demo" /usr/bin/time; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "measure-render: missing $f (build first)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$demo" "$work/demo.wav" >/dev/null

# The demo's 44-byte header, then its samples over and over.
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
chunk=$(($(stat -c %s "$work/demo.wav") - 44))
repeats=$(((minutes * 60 * 44100 * 4 + chunk - 1) / chunk))
data=$((repeats * chunk))
{
  head -c 4 "$work/demo.wav"
  le32 $((data + 36))
  head -c 40 "$work/demo.wav" | tail -c 32
  le32 "$data"
  for ((i = 0; i < repeats; ++i)); do tail -c +45 "$work/demo.wav"; done
} >"$work/long.wav"
seconds=$((data / 4 / 44100))
echo "input: $seconds s of 16-bit stereo at 44100 Hz ($((data / 1048576)) MiB of samples)"

# run NAME HOST OUTPUT: renders, prints peak RSS and wall time.
run() {
  /usr/bin/time -f "%M %e" -o "$work/time" "$2" render "$module" "$work/long.wav" "$3" --quiet \
    --param "resonance=0.9"
  read -r kib wall <"$work/time"
  printf '%-9s %-5s peak RSS %7.1f MiB, wall %6.2f s\n' "$1" "$4" "$(echo "$kib / 1024" | bc -l)" "$wall"
}

for name in baseline new; do
  exe=$baseline
  [ "$name" = new ] && exe=$host
  run "$name" "$exe" "$work/$name.wav" file
  mkfifo "$work/$name.fifo"
  cat "$work/$name.fifo" >"$work/$name-fifo.wav" &
  run "$name" "$exe" "$work/$name.fifo" fifo
  wait
  rm -f "$work/$name.fifo"
done
# Same bytes but for the time stamp in the PEAK chunk (bytes 61-64), which
# libsndfile sets to the time of writing.
same() {
  [ "$(stat -c %s "$1")" = "$(stat -c %s "$2")" ] &&
    [ "$(cmp -l "$1" "$2" | awk '$1 < 61 || $1 > 64' | wc -l)" = 0 ]
}
same "$work/baseline.wav" "$work/new.wav" && echo "file outputs: the same bytes (but the PEAK time stamp)" ||
  echo "file outputs: DIFFER"
# Through a FIFO the new host sends the header first, its PEAK chunk (which
# needs every sample) made padding: the same samples after the same 88-byte
# header.
[ "$(stat -c %s "$work/baseline-fifo.wav")" = "$(stat -c %s "$work/new-fifo.wav")" ] &&
  cmp -s -i 88 "$work/baseline-fifo.wav" "$work/new-fifo.wav" &&
  echo "FIFO outputs: the same samples (the header's PEAK chunk is padding in the new one)" ||
  echo "FIFO outputs: DIFFER"
