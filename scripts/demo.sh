#!/usr/bin/env bash
# Sets everything up and runs the main job on an embedded default machine:
# creates the machine in build/demo-machine and shows what the installed programs do there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DTQV_BUILD_TESTS=OFF -DTQV_BUILD_BENCH=OFF
export TQV_MACHINE="$root/build/demo-machine"
exec "$root/scripts/main-job.sh"
