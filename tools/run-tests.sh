#!/usr/bin/env bash
# Installs the dependencies, then builds and runs the whole test suite three
# times: a plain release build, AddressSanitizer + UndefinedBehaviorSanitizer,
# and ThreadSanitizer for the threaded tests (suites named *Threaded*). Those
# use the default FFT backend (FFTW); a fourth build on KissFFT builds and
# runs only what the backend changes: the FFT, pitch-detector and process
# tests, and the module's link.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)

build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOXBAR_BUILD_BENCH=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== release build"
build build/release
(cd build/release && ctest -j "$jobs" --output-on-failure --timeout 600)

echo "== address + undefined sanitizers"
build build/asan -DMOXBAR_SANITIZE=address,undefined -DMOXBAR_BUILD_BENCH=OFF
(cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest -j "$jobs" --output-on-failure --timeout 900)

echo "== thread sanitizer (threaded tests)"
# Only the test programs that hold a *Threaded* suite are built (tests/a/b_test.cpp
# is the target a_b_test), with the module the end-to-end ones load.
threaded_targets=$(grep -l 'Threaded' tests/*/*_test.cpp | sed -E 's#^tests/([^/]+)/([^/]+)\.cpp$#\1_\2#')
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOXBAR_SANITIZE=thread -DMOXBAR_BUILD_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target Moxbar $threaded_targets
(cd build/tsan && TSAN_OPTIONS=halt_on_error=1 \
   ctest -j "$jobs" -R Threaded -E '_NOT_BUILT$' --no-tests=error --output-on-failure --timeout 900)

echo "== KissFFT backend (FFT, pitch detector, block processing)"
cmake -S . -B build/kissfft -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOXBAR_FFT=kissfft -DMOXBAR_BUILD_BENCH=OFF >/dev/null
cmake --build build/kissfft -j "$jobs" --target Moxbar platform_wdl_fft_test dsp_pitch_id_test plugin_process_test
# The test executables not built here are registered as <name>_NOT_BUILT.
(cd build/kissfft && ctest -j "$jobs" -E '_NOT_BUILT$' --output-on-failure --timeout 600)
