# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# Kelcom, the configuration tool's communication program, on the sample
# project in kelcom/sample: the tool's folder C:\KRT731 (nxw.ini and the
# modules KRT670 and KRT650) and the project C:\KRT731\Projects\Demo. DOWNLOAD
# registers the unit u001 and writes its settings through Linkhub into the
# unit's simulated terminal; UPLOAD reads them back into a Values.ins per
# function. Kelcom runs stand-alone here (no caller window): its boxes are
# answered by the unattended policy and logged in C:\Temp\ui-answers.log.

step "Kelcom: the sample configuration-tool project"
c_root=$(sed -n 's/^[Cc]=//p' "$TQV_MACHINE/drives.map" | head -n 1)
case "$c_root" in
  /*) ;;
  *) c_root="$TQV_MACHINE/$c_root" ;;
esac
rm -rf "$c_root/KRT731"
cp -r "$root/kelcom/sample/KRT731" "$c_root/KRT731"
cp -r "$root/kelcom/sample/Projects" "$c_root/KRT731/Projects"
if ! grep -q '^\[KRT731\]' "$c_root/WINDOWS/win.ini"; then
  printf '[KRT731]\r\nKRT731_DIRECTORY=C:\\KRT731\r\n' >> "$c_root/WINDOWS/win.ini"
fi
(cd "$c_root/KRT731" && find . -type f | LC_ALL=C sort | sed 's|^\./|C:\\KRT731\\|; s|/|\\|g')
kc_unit='C:\KRT731\Projects\Demo\u001'
kc_unit_dir="$c_root/KRT731/Projects/Demo/u001"

# True while a Linkhub of this machine runs.
kc_linkhub_running() {
  local p
  for p in $(pgrep -f "Linkhub -Embedding"); do
    { tr '\0' '\n' < "/proc/$p/environ"; } 2> /dev/null | grep -qxF "TQV_MACHINE=$TQV_MACHINE" && return 0
  done
  return 1
}

kc_run() {
  # Linkhub ends itself when idle after an earlier client; Kelcom starts it
  # again once it is gone.
  for _ in $(seq 50); do kc_linkhub_running || break; sleep 0.1; done
  if "$bin/Kelcom" "$kc_unit" "$1"; then echo "Kelcom $1: exit 0"; else echo "Kelcom $1: exit $?"; fi
}

step "Kelcom: DOWNLOAD of the unit u001"
kc_run DOWNLOAD
printf '\nkelcom2.ini:\n'
sed 's/\r$//; s/^/    /' "$kc_unit_dir/kelcom2.ini"
printf '\nThe unit'"'"'s project object key:\n'
"$bin/tqv-reg" query 'HKLM\SOFTWARE\Varnel\Vistrel\Tqv\Krt\Projects' /s | sed 's/^/    /'
kc_instance=$("$bin/tqv-reg" query 'HKLM\SOFTWARE\Varnel\Vistrel\Tqv\Krt\Projects\C:/KRT731/Projects/Demo\U0001' /v U0001 |
  sed -n 's/.*REG_SZ *//p' | tr -d '\r')
kc_terminal="$TQV_MACHINE/linkhub/terminals/$kc_instance"
printf '\nThe terminal'"'"'s transcript (linkhub/terminals/%s):\n' "$kc_instance"
sed 's/^/    /' "$kc_terminal/transcript.txt"
printf '\nThe values the terminal now holds (codes.txt):\n'
sed 's/^/    /' "$kc_terminal/codes.txt"

step "Kelcom: UPLOAD of the unit u001 after a change at the terminal"
# Someone on site sets the zone 1 reach (21V1) at the terminal itself.
sed -i 's/^21V1\t.*/21V1\t3.25/' "$kc_terminal/codes.txt"
echo "The terminal now holds 21V1 = 3.25"
kc_run UPLOAD
for f in M01 M02 M03; do
  printf '\n%s\\%s\\Values.ins:\n' "$kc_unit" "$f"
  sed 's/^/    /' "$kc_unit_dir/$f/Values.ins"
done
if [ -f "$c_root/Temp/ui-answers.log" ] && grep -q 'Kelcom' "$c_root/Temp/ui-answers.log"; then
  printf '\nBoxes Kelcom showed:\n'
  grep 'Kelcom' "$c_root/Temp/ui-answers.log" | sed 's/\r$//; s/^/    /'
fi
