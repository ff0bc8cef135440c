#!/usr/bin/env bash
# The test script's closing line names exactly the tests that failed (or
# timed out) first and passed on their second run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$("$here/../second_runs.sh" "$here/second_runs_sample.log")
case "$out" in
  "2 test(s) needed a second run: "*) ;;
  *) echo "unexpected: $out"; exit 1 ;;
esac
for t in Flaky.Once Slow.Once; do
  [[ "$out" == *"$t"* ]] || { echo "missing $t: $out"; exit 1; }
done
[[ "$out" != *Bad.Always* && "$out" != *Good.Always* ]] || { echo "wrong tests named: $out"; exit 1; }
out=$(grep -v 'Flaky\|Slow' "$here/second_runs_sample.log" | "$here/../second_runs.sh" /dev/stdin)
[ "$out" = "no test needed a second run" ] || { echo "unexpected: $out"; exit 1; }
echo "second_runs: ok"
