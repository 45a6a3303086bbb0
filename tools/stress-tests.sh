#!/usr/bin/env bash
# Runs the editor and host suites (ctest labels editor and tools) under load:
# 16 tests at once, each three times over (until one fails), beside four busy
# loops that keep cores taken. Tests that wait for a time instead of an event
# fail here. Usage: bash tools/stress-tests.sh [build tree, default build/release]
# (the tree must be built; an ASan tree runs with leak checks on).
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
if [ ! -f "$dir/CTestTestfile.cmake" ]; then
  echo "stress-tests: $dir is not a configured build tree"
  exit 2
fi

busy=()    # the busy loops' process ids
tests_pid= # ctest's
stop_all() {
  local pid
  for pid in "${busy[@]}" $tests_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  busy=()
  tests_pid=
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for _ in 1 2 3 4; do
  sh -c 'while :; do :; done' &
  busy+=($!)
done

start=$(date +%s)
# In the background, so that an interrupt is handled at once (bash runs a
# trap only once the foreground command is done).
(cd "$dir" && exec env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -L '^(editor|tools)$' -j 16 --repeat until-fail:3 --no-tests=error --output-on-failure --timeout 900) &
tests_pid=$!
wait "$tests_pid"
rc=$?
tests_pid=
stop_all
elapsed=$(($(date +%s) - start))
if [ "$rc" -eq 0 ]; then
  echo "stress-tests: PASSED in $dir (editor and tools suites, 3 runs each, -j 16 beside 4 busy loops, ${elapsed} s)"
else
  echo "stress-tests: FAILED in $dir (ctest exit $rc after ${elapsed} s; failing tests listed above)"
fi
exit "$rc"
