#!/usr/bin/env bash
# Installs the dependencies, then builds and runs the whole test suite three
# times: a plain release build, AddressSanitizer + UndefinedBehaviorSanitizer,
# and ThreadSanitizer for the threaded tests (suites named *Threaded*). Those
# use the default FFT backend (FFTW); a fourth build on KissFFT builds and
# runs only what the backend changes: the FFT, pitch-detector and process
# tests, and the module's link.
#
# Every pass runs even when an earlier one failed; the script ends with one
# summary of every failing test (or failed build) of every pass, and exits
# non-zero when there is any.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh || { echo "installing the dependencies failed"; exit 1; }
jobs=$(nproc)

failures=() # "pass: what failed", for the summary
tests_passed=0
tests_failed=0

# configure PASS DIR cmake-args...: the configure output goes to DIR/configure.log.
configure() {
  local pass=$1 dir=$2; shift 2
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" "$@" >"$dir/configure.log" 2>&1; then
    tail -n 30 "$dir/configure.log"
    failures+=("$pass: configure failed (see $dir/configure.log)")
    return 1
  fi
}

# build PASS DIR cmake-build-args...
build() {
  local pass=$1 dir=$2; shift 2
  if ! cmake --build "$dir" -j "$jobs" "$@"; then
    failures+=("$pass: build failed")
    return 1
  fi
}

# run_tests PASS DIR command...: runs the command (a ctest) in DIR and keeps
# its failing tests for the summary.
run_tests() {
  local pass=$1 dir=$2; shift 2
  local failed_list="$dir/Testing/Temporary/LastTestsFailed.log"
  rm -f "$failed_list"
  (cd "$dir" && "$@" 2>&1 | tee ctest.log)
  local rc=$?
  # ctest's closing line: "NN% tests passed, F tests failed out of T".
  local counts
  counts=$(grep -Eo '[0-9]+ tests? failed out of [0-9]+' "$dir/ctest.log" | tail -n 1)
  if [ -n "$counts" ]; then
    local failed total
    failed=$(echo "$counts" | awk '{print $1}')
    total=$(echo "$counts" | awk '{print $NF}')
    tests_failed=$((tests_failed + failed))
    tests_passed=$((tests_passed + total - failed))
  fi
  [ "$rc" -eq 0 ] && return 0
  if [ -s "$failed_list" ]; then
    local line
    while IFS= read -r line; do
      failures+=("$pass: ${line#*:}")
    done <"$failed_list"
  else
    failures+=("$pass: ctest failed (exit $rc) without naming a test (see $dir/ctest.log)")
  fi
  return 1
}

echo "== release build"
configure release build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOXBAR_BUILD_BENCH=ON &&
  build release build/release &&
  run_tests release build/release ctest -j "$jobs" --output-on-failure --timeout 600

echo "== address + undefined sanitizers"
configure asan build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOXBAR_BUILD_BENCH=OFF \
  -DMOXBAR_SANITIZE=address,undefined &&
  build asan build/asan &&
  run_tests asan build/asan env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest -j "$jobs" --output-on-failure --timeout 900

echo "== thread sanitizer (threaded tests)"
# Only the test programs that hold a *Threaded* suite are built (tests/a/b_test.cpp
# is the target a_b_test), with the module the end-to-end ones load.
threaded_targets=$(grep -l 'Threaded' tests/*/*_test.cpp | sed -E 's#^tests/([^/]+)/([^/]+)\.cpp$#\1_\2#')
configure tsan build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOXBAR_SANITIZE=thread -DMOXBAR_BUILD_BENCH=OFF &&
  build tsan build/tsan --target Moxbar $threaded_targets &&
  run_tests tsan build/tsan env TSAN_OPTIONS=halt_on_error=1 \
    ctest -j "$jobs" -R Threaded -E '_NOT_BUILT$' --no-tests=error --output-on-failure --timeout 900

echo "== KissFFT backend (FFT, pitch detector, block processing)"
configure kissfft build/kissfft -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOXBAR_FFT=kissfft -DMOXBAR_BUILD_BENCH=OFF &&
  build kissfft build/kissfft --target Moxbar platform_wdl_fft_test dsp_pitch_id_test plugin_process_test &&
  # The test executables not built here are registered as <name>_NOT_BUILT.
  run_tests kissfft build/kissfft ctest -j "$jobs" -E '_NOT_BUILT$' --output-on-failure --timeout 600

echo "== summary"
if [ ${#failures[@]} -eq 0 ]; then
  echo "all four passes passed (release, asan, tsan, kissfft)"
else
  echo "failing, by pass:"
  printf '  %s\n' "${failures[@]}"
fi
echo "tests: $tests_passed passed, $tests_failed failed"
[ ${#failures[@]} -eq 0 ]
