#!/usr/bin/env bash
# Builds and runs every benchmark (arguments go to each of them, e.g.
# --benchmark_filter=...), then prints one table of what they measured: each
# figure beside its reference measured in the same run, their ratio, the aim
# the row is held to and whether the run is within it (the rows outside
# their aims are named at the end). A benchmark that fails is named in the
# table and the others still run; the exit code says whether all ran.
# BENCH_ONLY=regex runs only the benchmark programs whose names match.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" || exit 1
"$root/scripts/build.sh" -DTQV_BUILD_BENCH=ON || exit 1
# The benchmarks find the build's programs and the source tree by these
# (some start programs in folders of their own).
export TQV_BUILD_BIN="$root/build/bin" TQV_SOURCE_DIR="$root"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=()
for b in "$root"/build/bench/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  name=$(basename "$b")
  if [ -n "${BENCH_ONLY:-}" ] && ! [[ $name =~ $BENCH_ONLY ]]; then continue; fi
  echo "== $name"
  if ! "$b" --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@"; then
    failed+=("$name")
  fi
done
python3 "$root/scripts/bench_table.py" "$out" "${failed[@]}"
