# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# Reaper, the process stopper, with the kill list delivered beside it
# (build/bin/KillList.TXT). The configuration tool's folder is the sample
# tool folder C:\KRT731 of the Kelcom part (KrtApp InstanceDir); the
# parameter tool's folder is the one of its environment file (QmtBase
# EnvironmentPath, as tqv-setup writes it). A dummy program stands in for
# the configuration tool (C:\KRT731\Krt731, listed) and another one for an
# unlisted program beside it. The window is shown and drawn into a PNG
# snapshot; then a delay run ends the listed program and leaves the other.
# Names of the kill list whose files are not installed on this machine are
# reported by Reaper once per scan; those boxes are counted here.

step "Reaper: the process list window and a delay run"
rp_c=$(sed -n 's/^[Cc]=//p' "$TQV_MACHINE/drives.map" | head -n 1)
case "$rp_c" in
  /*) ;;
  *) rp_c="$TQV_MACHINE/$rp_c" ;;
esac
"$bin/tqv-reg" add 'HKLM\SOFTWARE\Varnel\Vistrel\Tqv\Krt\KrtApp' /v InstanceDir /d 'C:\KRT731' /f > /dev/null
mkdir -p "$rp_c/KRT731"
cp /bin/sleep "$rp_c/KRT731/Krt731"
cp /bin/sleep "$rp_c/KRT731/Unlisted"
# Not jobs of this shell: their end is watched here, not reported by it.
"$rp_c/KRT731/Krt731" 300 &
rp_listed=$!
disown "$rp_listed"
"$rp_c/KRT731/Unlisted" 300 &
rp_other=$!
disown "$rp_other"
echo "Started C:\\KRT731\\Krt731 (listed) as $rp_listed and C:\\KRT731\\Unlisted as $rp_other"

rp_dir="$TQV_MACHINE/snapshots"
mkdir -p "$rp_dir"
rp_log="$rp_c/Temp/ui-answers.log"
rp_boxes_before=$(grep -c 'message box "Error" "Failed to get short path' "$rp_log" 2> /dev/null || true)
"$bin/Reaper" > "$TQV_MACHINE/reaper.out" 2>&1 &
rp_pid=$!
if "$bin/tqv-session" ui find class:ReaperProcessForm --timeout 20000 > /dev/null; then
  echo "The window lists:"
  "$bin/tqv-session" ui items class:ReaperProcessForm --id 1001 | cut -f3- | sed 's/\\\\/\\/g; s/^/    /'
  "$bin/tqv-session" ui snapshot class:ReaperProcessForm "$rp_dir/reaper.png" && echo "snapshot: $rp_dir/reaper.png"
  "$bin/tqv-session" ui click class:ReaperProcessForm --id 1004 > /dev/null
fi
if wait "$rp_pid"; then echo "Reaper's window closed with Exit (exit 0)"; fi

if "$bin/Reaper" 500; then echo "Reaper 500: exit 0"; else echo "Reaper 500: exit $?"; fi
# Running: a process that is there and not ended (a zombie waits for this shell).
rp_running() { [ -e "/proc/$1" ] && ! grep -q ') Z ' "/proc/$1/stat" 2> /dev/null; }
if rp_running "$rp_listed"; then echo "C:\\KRT731\\Krt731: still running"; else echo "C:\\KRT731\\Krt731: ended"; fi
if rp_running "$rp_other"; then echo "C:\\KRT731\\Unlisted: still running"; else echo "C:\\KRT731\\Unlisted: ended"; fi
kill "$rp_other" 2> /dev/null || true
if rp_running "$rp_listed"; then kill "$rp_listed" 2> /dev/null || true; fi
rp_boxes=$(grep -c 'message box "Error" "Failed to get short path' "$rp_log" 2> /dev/null || true)
printf '\nListed files not installed here (reported %s times in the three scans):\n' $((rp_boxes - rp_boxes_before))
grep -o 'Failed to get short path for .*' "$rp_log" | sed 's/^Failed to get short path for //' | sort -u | sed 's/^/    /'
