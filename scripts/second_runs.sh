#!/usr/bin/env bash
# Reads a ctest log written with --repeat until-pass:N and prints one line
# naming each test that failed first and passed on a later run, or
# "no test needed a second run".
set -euo pipefail
awk '
  match($0, /Test +#[0-9]+: [^ ]+ /) {
    name = substr($0, RSTART, RLENGTH)
    sub(/^Test +#[0-9]+: /, "", name); sub(/ $/, "", name)
    if ($0 ~ /\*\*\*/) { failed[name] = 1 }
    else if ($0 ~ / Passed +[0-9.]+ sec/ && (name in failed)) { again[name] = 1 }
  }
  END {
    n = 0; list = ""
    for (t in again) { list = list (n ? ", " : "") t; n++ }
    if (n == 0) print "no test needed a second run"
    else print n " test(s) needed a second run: " list
  }' "$1"
