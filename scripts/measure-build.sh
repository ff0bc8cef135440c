#!/usr/bin/env bash
# Measures what CI meets: a fresh clone of the current commit built from
# nothing (compiler cache off) and its whole test suite, on the cores given
# (default 0,1), with the options and test jobs of scripts/test.sh. Prints
# configure, compile, link and test time and the slowest compile units and
# links, read from ninja's own log.
#   scripts/measure-build.sh [cores] [work-folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cores=${1:-0,1}
work=${2:-$(mktemp -d)}
"$root/scripts/install-deps.sh"
rm -rf "$work/tree"
git clone -q "$root" "$work/tree"
cd "$work/tree"
export CCACHE_DISABLE=1
pin=(taskset -c "$cores")
now() { date +%s.%N; }
t0=$(now)
"${pin[@]}" cmake -S . -B build -G Ninja -DTQV_BUILD_TESTS=ON -DTQV_BUILD_BENCH=ON -DTQV_DEBUG_INFO=lines >/dev/null
t1=$(now)
"${pin[@]}" cmake --build build -j "$("${pin[@]}" nproc)" >"$work/build.log" 2>&1
t2=$(now)
export TQV_DISPLAY=none
status=0
(cd build && "${pin[@]}" ctest -j "$((2 * $("${pin[@]}" nproc)))" --repeat until-pass:2 >"$work/test.log" 2>&1) || status=$?
t3=$(now)
python3 "$root/scripts/ninja_log_summary.py" build/.ninja_log \
  --configure "$(echo "$t1 - $t0" | bc)" \
  --build "$(echo "$t2 - $t1" | bc)" \
  --test "$(echo "$t3 - $t2" | bc)" \
  --cores "$cores"
tail -3 "$work/test.log"
"$root/scripts/second_runs.sh" "$work/test.log"
exit "$status"
