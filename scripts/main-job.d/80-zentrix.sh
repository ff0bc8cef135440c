# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# Zentrix, the disturbance evaluator, opens the sample recording of
# distmill/samples (COMTRADE, copied to C:\ZENTRIX) from its command line
# into its first disturbance window; the window is saved as a PNG through the
# session's automation, then the program is ended from its File menu.

step "Zentrix: the sample recording opened from the command line"
c_root=$(sed -n 's/^[Cc]=//p' "$TQV_MACHINE/drives.map" | head -n 1)
case "$c_root" in
  /*) ;;
  *) c_root="$TQV_MACHINE/$c_root" ;;
esac
zx_dir="$c_root/ZENTRIX"
rm -rf "$zx_dir"
mkdir -p "$zx_dir"
cp "$root/distmill/samples/FAULT.CFG" "$root/distmill/samples/FAULT.DAT" "$zx_dir/"
zx_snap_dir="$TQV_MACHINE/snapshots"
mkdir -p "$zx_snap_dir"
zx_main='caption:Zentrix - Disturbance Evaluator'
zx_window='caption:[1]   Station: NORTH SUBS   12 Mar 2004  10:05:07.250'
zx_ui() { "$bin/tqv-session" --machine "$TQV_MACHINE" ui "$@"; }

# The session's broker runs before the program starts, so that both meet it.
zx_ui list > /dev/null 2>&1 || true
(cd "$zx_dir" && exec "$bin/Zentrix" 'C:\ZENTRIX\FAULT.CFG') 2> "$zx_dir/zentrix-stderr.txt" &
zx_pid=$!
if zx_ui find "$zx_window" --timeout 20000 > /dev/null; then
  echo "Zentrix C:\\ZENTRIX\\FAULT.CFG: window 1 is open"
  zx_ui children "$zx_window" | awk -F '\t' '$3 == "DmCanvas" && $7 == "visible" { n++ } END { printf "  %d canvases: time scale, zoom bar and one per row\n", n }'
  if zx_ui snapshot "$zx_window" "$zx_snap_dir/zentrix-window1.png"; then
    echo "  PNG of the window: $zx_snap_dir/zentrix-window1.png"
  fi
else
  echo "Zentrix: window 1 did not appear"
fi
zx_ui menu "$zx_main" 'File|Exit' > /dev/null || kill "$zx_pid" 2> /dev/null
if wait "$zx_pid"; then echo "Zentrix: exit 0"; else echo "Zentrix: exit $?"; fi
