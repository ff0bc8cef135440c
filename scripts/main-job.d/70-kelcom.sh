# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# Kelcom, the configuration tool's communication program, on the sample
# project in kelcom/sample: the tool's folder C:\KRT731 (nxw.ini and the
# modules KRT670 and KRT650) and the project C:\KRT731\Projects\Demo. DOWNLOAD
# registers the unit u001 and writes its settings through Linkhub into the
# unit's simulated terminal; UPLOAD reads them back into a Values.ins per
# function. DOWNLOAD_ZIP and UPLOAD_ZIP take the unit's graphics file to the
# terminal and back; a monitor run for a caller (krt731-fake, the stand-in
# of the configuration tool's window) builds the value list and runs one
# cycle. Kelcom runs stand-alone otherwise (no caller window): its boxes are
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

kc_run() {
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
step "Kelcom: the unit's graphics file to the terminal and back (DOWNLOAD_ZIP, UPLOAD_ZIP)"
# kelcom.zip travels as raw bytes in Kelcom's six-bit text form; the
# terminal keeps it (graphics.zip in its folder) and answers its length and
# 48-byte packets.
head -c 10000 /dev/urandom > "$kc_unit_dir/kelcom.zip"
cp "$kc_unit_dir/kelcom.zip" "$TQV_MACHINE/kelcom-sent.zip"
kc_run DOWNLOAD_ZIP
echo "The terminal keeps $(wc -c < "$kc_terminal/graphics.zip") bytes"
echo "older graphics" > "$kc_unit_dir/kelcom.zip"
kc_run UPLOAD_ZIP
if cmp -s "$TQV_MACHINE/kelcom-sent.zip" "$kc_unit_dir/kelcom.zip"; then
  echo "kelcom.zip came back byte for byte ($(wc -c < "$kc_unit_dir/kelcom.zip") bytes)"
else
  echo "kelcom.zip differs from the file sent"
fi
printf '
kelcom2.ini after the upload:\n'
sed 's/\r$//; s/^/    /' "$kc_unit_dir/kelcom2.ini"
printf '
The terminal'"'"'s last lines:\n'
tail -n 7 "$kc_terminal/transcript.txt" | sed 's/^/    /'

step "Kelcom: one monitoring cycle for a caller (the configuration tool's stand-in krt731-fake)"
# The caller asks for the value list, then for one cycle of the codes it
# wrote into monitor2.txt (records of seven lines, the code in the fourth),
# then stops the run.
printf 'a\nb\nc\nx\t21\tS1\ne\nf\ng\na\nb\nc\nx\t51\tV1\ne\nf\ng\n' > "$kc_unit_dir/monitor2.txt"
kc_caller() {
  "$bin/krt731-fake" "$1" "$bin/Kelcom" "$kc_unit" MONITOR 7 '{hwnd}' |
    sed 's/^KM_MONITOR_DATA \([0-9]*\) [0-9]*$/KM_MONITOR_DATA \1 (the first record'"'"'s address)/; s/^/    /'
}
echo "The value list:"
kc_caller "KM_READY=list,KM_MONITOR_DATA=stop+cycle"
printf '\nmonitor.txt (two lines a value, the last function'"'"'s first):\n'
sed 's/^/    /' "$kc_unit_dir/monitor.txt"
printf '\nA cycle:\n'
kc_caller "KM_READY=list,KM_MONITOR_DATA=cycle,KM_CYCLE_RESULT=stop+cycle"
printf '\nmonitor3.txt (the cycle'"'"'s answers):\n'
sed 's/^/    /' "$kc_unit_dir/monitor3.txt"

if [ -f "$c_root/Temp/ui-answers.log" ] && grep -q 'Kelcom' "$c_root/Temp/ui-answers.log"; then
  printf '\nBoxes Kelcom showed:\n'
  grep 'Kelcom' "$c_root/Temp/ui-answers.log" | sed 's/\r$//; s/^/    /'
fi
