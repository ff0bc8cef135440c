# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# Shows the machine tqv-setup made: its drive map, folders and registry tree.

step "The machine: drive map"
cat "$TQV_MACHINE/drives.map"

step "The machine: folders of drive C:"
c_root=$(sed -n 's/^[Cc]=//p' "$TQV_MACHINE/drives.map" | head -n 1)
case "$c_root" in
  /*) ;;
  *) c_root="$TQV_MACHINE/$c_root" ;;
esac
(cd "$c_root" && find . -maxdepth 4 -type d | LC_ALL=C sort | sed 's|^\./|C:\\|; s|^\.$|C:\\|; s|/|\\|g')
printf '\nC:\\WINDOWS\\win.ini:\n'
sed 's/\r$//; s/^/    /' "$c_root/WINDOWS/win.ini"

step "The machine: registry tree HKLM\\SOFTWARE\\Varnel\\Vistrel\\Tqv"
if [ -x "$bin/tqv-reg" ]; then
  "$bin/tqv-reg" query 'HKLM\SOFTWARE\Varnel\Vistrel\Tqv' /s
else
  echo "(tqv-reg is not built)"
fi
