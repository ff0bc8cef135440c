# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# The instance synchronizer prjQMTSynchronizer: two values of the demo
# instance (made by the module step) are set outside their range by hand,
# the synchronizer runs through tqv-com as the parameter tool client calls
# it, the changed lines and the report saved from its window are printed,
# and the window is closed.

step "prjQMTSynchronizer: the demo instance with two values outside their range set back to the defaults"
sy_dat="$TQV_MACHINE/c/Program Files/Tqv/Qmt/Instances/Demo1/Demo1.dat"
sy_ui() { "$bin/tqv-session" ui "$@"; }
if [ -f "$sy_dat" ]; then
  # Time synchronisation (1108, 0 to 3) gets 7 in setting group 1, Line
  # length (2102, 0.1 to 1000 km) 0.05 in setting group 2.
  sed -i -e 's/^1108\t[^\t]*\t/1108\t7\t/' -e 's/^\(2102\t[^\t]*\t\)[^\t]*\t/\10.05\t/' "$sy_dat"
  cp "$sy_dat" "$TQV_MACHINE/Demo1.dat.before"
  echo "Before: $(grep -a $'^1108\t' "$sy_dat" | tr -d '\r' | tr '\t' ' ') / $(grep -a $'^2102\t' "$sy_dat" | tr -d '\r' | tr '\t' ' ')"
  "$bin/tqv-com" create prjQMTSynchronizer.clsQMTSynchronizer --local put Language en call Run Demo1 ||
    echo "prjQMTSynchronizer: Run failed (exit $?)"
  echo "Changed lines (diff of the value file, TABs shown as blanks):"
  diff <(tr -d '\r' < "$TQV_MACHINE/Demo1.dat.before" | tr '\t' ' ') <(tr -d '\r' < "$sy_dat" | tr '\t' ' ') |
    sed 's/^/    /' || true  # diff answers 1 when the files differ, which is what is shown
  sy_window='caption:Synchronization'
  if sy_handle=$(sy_ui find "$sy_window" --timeout 10000); then
    sy_pid=$(sy_ui list | awk -F'\t' '$4 == "Synchronization" { print $2; exit }')
    sy_ui pick "$sy_window" --id 1 --text 'ROOT\Terminal configuration\Identification' &&
      echo "The replacements listed for Identification:" && sy_ui items "$sy_window" --id 2 | sed 's/^/    /'
    sy_ui answer "$sy_pid" --caption "Save As" --file 'C:\Temp\synchronizer-report.txt'
    sy_ui menu "$sy_window" "File|Save As..."
    mkdir -p "$TQV_MACHINE/snapshots"
    sy_ui snapshot "$sy_window" "$TQV_MACHINE/snapshots/synchronizer.png" &&
      echo "Snapshot of the window: $TQV_MACHINE/snapshots/synchronizer.png"
    echo "The saved report (TABs shown as \"->\"):"
    sed 's/\r$//;s/\t/->/g;s/^/    /' "$TQV_MACHINE/c/Temp/synchronizer-report.txt"
    "$bin/tqv-session" post "$sy_handle" WM_CLOSE && echo "The window is closed."
  else
    echo "prjQMTSynchronizer: no window"
  fi
else
  echo "prjQMTSynchronizer: the demo instance is missing ($sy_dat)"
fi
