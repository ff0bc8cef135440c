#!/usr/bin/env bash
# Sets everything up on a fresh machine and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DTQV_BUILD_TESTS=ON -DTQV_BUILD_BENCH=OFF
cd "$root/build"
# The suite runs headless; the tests labelled "display" start an X server of
# their own (Xvfb) and ask for it themselves.
export TQV_DISPLAY=none
jobs=$(nproc 2>/dev/null || echo 2)
# Many tests start several processes and wait on each other; on a loaded
# machine a wait can still run out. A test that fails is run once more, and
# ctest's output names every test that needed it.
ctest --output-on-failure -j "$jobs" --repeat until-pass:2 "$@"
