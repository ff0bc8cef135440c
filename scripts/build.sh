#!/usr/bin/env bash
# Configures and builds the tree into build/ (programs and shared libraries in build/bin).
# Extra arguments go to cmake's configure step, e.g. -DTQV_BUILD_BENCH=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja "$@" >/dev/null
cmake --build build -j "$jobs"
