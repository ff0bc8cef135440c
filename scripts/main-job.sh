#!/usr/bin/env bash
# The main job, run against the machine named by TQV_MACHINE with the programs in build/bin.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/bin"
step() { printf '\n== %s\n' "$*"; }
# The main job runs unattended, also on a desktop: no windows on the display.
export TQV_DISPLAY=none

step "Setting up the machine in $TQV_MACHINE"
"$bin/tqv-setup" --machine "$TQV_MACHINE"

for part in "$root"/scripts/main-job.d/*.sh; do
  [ -f "$part" ] || continue
  # shellcheck source=/dev/null
  . "$part"
done
step "Done"
