# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# Distmill converts the sample recording in distmill/samples: COMTRADE to
# the native .ZTH/.ZTX pair by the sample's own job file KLF_CONV.INI, and
# that pair back to COMTRADE by a job written here; then shows what it wrote.

step "Distmill: converting the sample recording"
c_root=$(sed -n 's/^[Cc]=//p' "$TQV_MACHINE/drives.map" | head -n 1)
case "$c_root" in
  /*) ;;
  *) c_root="$TQV_MACHINE/$c_root" ;;
esac
dm_dir="$c_root/DISTMILL"
rm -rf "$dm_dir"
mkdir -p "$dm_dir/NATIVE" "$dm_dir/COMTRADE"
cp "$root/distmill/samples/FAULT.CFG" "$root/distmill/samples/FAULT.DAT" \
   "$root/distmill/samples/KLF_CONV.INI" "$dm_dir/"

# Runs Distmill on the job file in C:\DISTMILL (written from the arguments
# when there are any).
dm_run() {
  [ $# -eq 0 ] || printf '%s\r\n' "$@" > "$dm_dir/KLF_CONV.INI"
  printf '\nKLF_CONV.INI:\n'
  sed 's/\r$//; s/^/    /' "$dm_dir/KLF_CONV.INI"
  if (cd "$dm_dir" && "$bin/Distmill"); then echo "Distmill: done (exit 0)"; else echo "Distmill: failed (exit $?)"; fi
  if [ -f "$dm_dir/KLF_ERR.LOG" ]; then
    echo "KLF_ERR.LOG:"
    sed 's/\r$//; s/^/    /' "$dm_dir/KLF_ERR.LOG"
    echo
  fi
}

dm_run
dm_run "INPUT_FILE=FAULT.ZTH" "INPUT_PATH=C:\\DISTMILL\\NATIVE" "INPUT_TYPE=1" \
       "OUTPUT_FILE=BACK.CFG" "OUTPUT_PATH=C:\\DISTMILL\\COMTRADE" "OUTPUT_TYPE=2"

step "Distmill: files written"
(cd "$dm_dir" && find . -type f | LC_ALL=C sort | while read -r f; do
  printf '%8s  %s\n' "$(wc -c < "$f")" "C:\\DISTMILL\\${f#./}" | sed 's|/|\\|g'
done)
printf '\nNATIVE\\FAULT.ZTH (first lines):\n'
sed -n '1,20{s/\r$//;s/^/    /;p}' "$dm_dir/NATIVE/FAULT.ZTH"
printf '\nCOMTRADE\\BACK.CFG:\n'
sed 's/\r$//; s/^/    /' "$dm_dir/COMTRADE/BACK.CFG"
printf '\nCOMTRADE\\BACK.DAT (first lines):\n'
sed -n '1,5{s/\r$//;s/^/    /;p}' "$dm_dir/COMTRADE/BACK.DAT"
