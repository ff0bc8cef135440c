# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# Zentrix, the disturbance evaluator, opens the sample recording of
# distmill/samples (COMTRADE, copied to C:\ZENTRIX) from its command line
# into its first disturbance window; the window is saved as a PNG through the
# session's automation. Then, as a person would through the window's menus,
# the whole recording is printed on the default printer (PDF files in
# C:\WINDOWS\SPOOL\PRINTERS) and its values are exported as ASCII values and
# as a DADiSP dataset; the program is ended from its File menu.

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
  # The id of the n-th control (default the first) of a class in a window.
  zx_id() { zx_ui children "$1" | awk -F '\t' -v c="$2" -v n="${3:-1}" '$3 == c && ++k == n { print $2; exit }'; }
  zx_spool="$c_root/WINDOWS/SPOOL/PRINTERS"
  zx_before=$(ls "$zx_spool" 2> /dev/null | wc -l)

  step "Zentrix: File|Print... the whole disturbance"
  zx_ui menu "$zx_window" 'File|Print...' > /dev/null
  zx_ui find 'caption:Print' --timeout 10000 > /dev/null
  zx_ui pick 'caption:Print' --id "$(zx_id 'caption:Print' ListBox)" --text 'Whole disturbance' > /dev/null
  zx_ui click 'caption:Print' --text 'Print' > /dev/null
  # Documents appear whole when they end: wait for the last one.
  for _ in $(seq 100); do
    ls "$zx_spool" | grep -q '\.tmp-' || break
    sleep 0.1
  done
  ls -1tr "$zx_spool" | tail -n "+$((zx_before + 1))" | while read -r f; do
    pages=$(pdfinfo "$zx_spool/$f" 2> /dev/null | sed -n 's/^Pages: *//p')
    printf '  C:\WINDOWS\SPOOL\PRINTERS\%s  (%s pages)\n' "$f" "${pages:-?}"
  done

  # Exports: a file name typed into the export window, the type picked, Save.
  zx_export() {
    zx_ui menu "$zx_window" 'File|Export values...' > /dev/null
    zx_ui find 'caption:Export Values' --timeout 10000 > /dev/null
    zx_ui type 'caption:Export Values' --id "$(zx_id 'caption:Export Values' Edit)" "$1" > /dev/null
    # The third list: the file type (folders and drives come first).
    zx_ui pick 'caption:Export Values' --id "$(zx_id 'caption:Export Values' ListBox 3)" --index "$2" > /dev/null
    zx_ui click 'caption:Export Values' --text 'Save' > /dev/null
  }
  step "Zentrix: File|Export values... as ASCII values and as a DADiSP dataset"
  zx_export FAULT-VALUES.TXT 0
  zx_export FAULT-DADISP.DAT 1
  for f in FAULT-VALUES.TXT FAULT-DADISP.DAT; do
    if [ -f "$zx_dir/$f" ]; then
      printf '\nC:\\ZENTRIX\\%s (first lines of %s):\n' "$f" "$(wc -l < "$zx_dir/$f")"
      sed -n '1,12{s/\r$//;s/^/    /;p}' "$zx_dir/$f"
    else
      echo "C:\\ZENTRIX\\$f was not written"
    fi
  done
else
  echo "Zentrix: window 1 did not appear"
fi
zx_ui menu "$zx_main" 'File|Exit' > /dev/null || kill "$zx_pid" 2> /dev/null
if wait "$zx_pid"; then echo "Zentrix: exit 0"; else echo "Zentrix: exit $?"; fi
