#!/bin/bash
# tqv-session ui from a shell script, as a person's script or the main job
# would use it: drives the helper program's dialog, answers its box from
# outside, reads the transcript, compares snapshots, and checks every exit
# code (2 usage, 3 no such, 4 time-out, 5 refused).
#   ui_remote_script.sh BIN_DIR TEST_PROGRAMS_DIR
set -u
bin=${1:?usage: ui_remote_script.sh BIN_DIR TEST_PROGRAMS_DIR}
tests=${2:?usage: ui_remote_script.sh BIN_DIR TEST_PROGRAMS_DIR}
tool="$bin/tqv-session"
machine=$(mktemp -d)
export TQV_MACHINE=$machine TQV_SESSION_IDLE_MS=300
"$bin/tqv-setup" --machine "$machine" >/dev/null || { echo "FAILED: tqv-setup" >&2; exit 1; }
helpers=()
cleanup() {
  for p in "${helpers[@]}"; do kill -9 "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$machine"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  [ -f "$machine/helper.log" ] && sed 's/^/  helper: /' "$machine/helper.log" >&2
  exit 1
}
# expect CODE COMMAND...: the command's exit code must be CODE.
expect() {
  local want=$1
  shift
  "$@" >/dev/null 2>"$machine/stderr"
  local got=$?
  [ "$got" -eq "$want" ] || fail "exit $got (wanted $want): $* ($(cat "$machine/stderr"))"
}
start_helper() {
  "$tests/tqv-ui-remote-helper" --log "$machine/helper.log" --snapshot "$machine/own.png" >/dev/null &
  helper=$!
  helpers+=("$helper")
}

expect 0 "$tool" ui --help
"$tool" ui --help | grep -q '^  snapshot WINDOW FILE.png' || fail "help lists the verbs"

# A person's session with the dialog, ended with OK.
start_helper
win=$("$tool" ui find "caption:Station Setup" --timeout 10000) || fail "find"
[ -n "$win" ] || fail "find printed no handle"
"$tool" ui type "$win" --id 101 "Station 7" || fail "type"
[ "$("$tool" ui text "$win" --id 101)" = "Station 7" ] || fail "text reads back"
"$tool" ui check "caption:Station Setup" --text Protected on || fail "check"
"$tool" ui children "$win" | grep -q $'\t103\tButton\t&Protected\t.*\tchecked$' || fail "children"
"$tool" ui pick "$win" --id 102 --index 1 || fail "pick"
"$tool" ui items "$win" --id 102 | grep -qx $'1\t\\*\tStation 2\t20 kV' || fail "items mark the selected row"
"$tool" ui menu "$win" "File|Save" || fail "menu"
"$tool" ui keys "$win" Ctrl+S || fail "keys"
"$tool" ui click "$win" --text OK || fail "click"
wait "$helper" || fail "the helper did not end well"
[ "$(tail -n 1 "$machine/helper.log")" = "IDOK name=Station 7 protected=1 station=1" ] || fail "the helper's log"
grep -qx "ACCEL 301" "$machine/helper.log" || fail "the accelerator"

# Boxes answered from outside, snapshots, refusals, a hung and a killed process.
rm -f "$machine/helper.log"
start_helper
win=$("$tool" ui find "caption:Station Setup" --timeout 10000) || fail "find again"
"$tool" ui list --pid "$helper" | grep -q $'^'"$win"$'\t'"$helper"$'\t#32770\tStation Setup\t[0-9-]*,[0-9-]*,[0-9-]*,[0-9-]*\tvisible\tenabled$' \
  || fail "list"
"$tool" ui answer "$helper" --caption "Station Setup" --button No || fail "answer"
"$tool" ui menu "$win" "File|Ask..." || fail "menu with a box"
grep -qx "MESSAGEBOX No" "$machine/helper.log" || fail "the box took the answer"
"$tool" ui click "$win" --text Ask || fail "tool bar button"
"$tool" ui transcript "$helper" >"$machine/transcript"
grep -qx $'MessageBox\tStation Setup\tSave the changed station?\tNo\texpected' "$machine/transcript" || fail "transcript"
grep -qx $'MessageBox\tConfirm\tOverwrite the relay\'s settings?\tYes\tunexpected' "$machine/transcript" \
  || fail "the unexpected box is reported"
"$tool" ui menu "$win" "Tools|Snapshot" || fail "own snapshot"
"$tool" ui snapshot "$win" "$machine/outside.png" || fail "snapshot"
cmp -s "$machine/own.png" "$machine/outside.png" || fail "the snapshots differ"

expect 2 "$tool" ui click
expect 2 "$tool" ui frobnicate "$win"
expect 2 "$tool" ui keys "$win" Ctrl+Nothing
expect 2 "$tool" ui answer "$helper" --caption "Station Setup" --button Maybe
expect 3 "$tool" ui text "caption:No such window"
expect 3 "$tool" ui click "$win" --id 999
expect 3 "$tool" ui menu "$win" "File|Print"
expect 5 "$tool" ui click "$win" --text Locked
expect 5 "$tool" ui menu "$win" "Tools|Disabled"
expect 4 "$tool" ui menu "$win" "Tools|Hang" --timeout 1000
expect 4 "$tool" ui text "$win" --id 101 --timeout 1000
kill -9 "$helper"
wait "$helper" 2>/dev/null
expect 3 "$tool" ui text "$win" --id 101 --timeout 5000
expect 3 "$tool" ui transcript "$helper"
echo "tqv-session ui: all verbs and exit codes as expected"
