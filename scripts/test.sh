#!/usr/bin/env bash
# Sets everything up on a fresh machine and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# Line tables only (no variables): backtraces still name files and lines,
# and the tree compiles in about 0.6 of the time. The benchmarks are built
# too, so that a change that breaks one is seen here (CI runs this script);
# they are run only by scripts/bench.sh.
"$root/scripts/build.sh" -DTQV_BUILD_TESTS=ON -DTQV_BUILD_BENCH=ON -DTQV_DEBUG_INFO=lines
cd "$root/build"
# The suite runs headless; the tests labelled "display" start an X server of
# their own (Xvfb) and ask for it themselves.
export TQV_DISPLAY=none
# Most of the suite's time is spent waiting (timers, other processes, the
# line protocols' own time-outs), so twice as many tests as processors run
# at once.
jobs=$((2 * $(nproc 2>/dev/null || echo 2)))
# A test that fails is run once more so that one bad run does not hide the
# rest of the suite's result; every test that needed its second run is named
# at the end, and each one is a fault to find, not a figure to accept.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ctest --output-on-failure -j "$jobs" --repeat until-pass:2 "$@" 2>&1 | tee "$log" || status=$?
"$root/scripts/second_runs.sh" "$log"
exit "$status"
