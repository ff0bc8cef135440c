# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# Movan polls a sample project of one direct and one modem station: the
# relay simulator tqv-qrbsim plays a relay terminal on a pseudo-terminal
# mapped as COM3 (the direct station), a second one plays the remote
# station's relay behind the simulated modem tqv-modemsim (its line mapped
# as COM4, the number 0123456 connecting to that relay). The modem station
# is dialled through the stand-in dialer Telvix (copied to
# <tqvrootdir>\MODEM3\Telvix). Then the uploaded files are listed and one
# recording is converted to COMTRADE with Distmill.

step "Movan: polling the sample project"
mv_c=$(sed -n 's/^[Cc]=//p' "$TQV_MACHINE/drives.map" | head -n 1)
case "$mv_c" in
  /*) ;;
  *) mv_c="$TQV_MACHINE/$mv_c" ;;
esac
mv_home="$mv_c/Program Files/Tqv/Krt740/TQV/MOVAN"
mv_root="$mv_c/MOVANDEMO"
mv_prj="$mv_root/PROJECT"
rm -rf "$mv_root"
mkdir -p "$mv_root/MODEM3" "$mv_prj"
cp "$bin/Telvix" "$mv_root/MODEM3/Telvix"

mv_write() {
  local file=$1
  shift
  mkdir -p "$(dirname "$file")"
  printf '%s\r\n' "$@" > "$file"
}
mv_spin=("DEVICE=COM3" "BAUD_RATE=9600" "PARITY=N" "WORD_LENGTH=8" "STOP_BITS=1")
mv_write "$mv_prj/CHOICES.DSC" "PROJECT,Sample project" "S001,Direct station" "S002,Modem station"
for s in S001 S002; do
  mv_write "$mv_prj/$s/MVN-STN.VAL" "#INF-HDL 4" "#POL-INT 1"
  mv_write "$mv_prj/$s/SPIN.CNF" "${mv_spin[@]}"
  mv_write "$mv_prj/$s/CHOICES.DSC" "$s,Station" "O001,Feeder bay"
  mv_write "$mv_prj/$s/O001/MVN-OBJ.VAL" "#SET-USE 0"
  mv_write "$mv_prj/$s/O001/CHOICES.DSC" "O001,Feeder bay" "U001,Line relay"
  mv_write "$mv_prj/$s/O001/U001/CHOICES.DSC" "U001,MOVAN VKX7XXV1" "COMM,Communication"
  mv_write "$mv_prj/$s/O001/U001/COMM/SLAVE.DAT" "5"
done
mv_write "$mv_prj/S001/PHN-STN.DAT" "CONNECTION=DIRECT"
mv_write "$mv_prj/S002/PHN-STN.DAT" "PHONE_NO=0123456"
mv_write "$mv_prj/S002/SPIN.CNF" "DEVICE=COM4" "BAUD_RATE=9600" "PARITY=N" "WORD_LENGTH=8" "STOP_BITS=1"
mv_write "$mv_home/MOVAN.INI" "! Movan's settings for the sample project" \
  "dolv100=CHOICES.DSC" "mvnstation=MVN-STN.VAL" "mvnobject=MVN-OBJ.VAL" \
  "movanv12=MOVAN DOLVV2" "movanv3=MOVAN DOLVV3" "movandr=MOVAN VKX7XXV1" \
  "size=100" "dialretry=1" "windelaydirect=400" "windelaymodem=400" \
  'tqvrootdir=C:\MOVANDEMO' 'projectdir=C:\MOVANDEMO\PROJECT' 'stationdir=C:\MOVANDEMO\PROJECT\S001'
mv_write "$mv_home/COMPORT.INI" "1"
rm -f "$mv_home/MVN-STS.LOG" "$mv_home"/MVN-ZTX.* "$mv_home"/MVN-KLF.* "$mv_home"/MVN-FTP.*

# Two recordings of relay terminal 5 (a VKx terminal, state 1), their sample
# file the one of movan/samples.
mv_sim="$mv_root/relay.sim"
{
  echo "terminal 5 state 1 type VKA701 1B"
  echo "terminal 5 defaults"
  echo "recording 5 7 date 24-06-30 time 10.00.00.100 seq 11 testtrig 0 trig Trip L1"
  echo "recfile 5 7 $root/movan/samples/terminal.ZTX"
  echo "recording 5 8 date 24-07-01 time 11.30.00.200 seq 2 testtrig 0 trig Start"
  echo "recfile 5 8 $root/movan/samples/terminal.ZTX"
  # The recordings' layout: 500 ms at 1000 samples/s, ten analogue channels.
  printf 'point 5 %s\n' "61O7 500" "61O6 100" "66O3 1000" "49S11 0" "60M1 0"
  for c in $(seq 1 10); do
    printf 'point 5 %s\n' "61O$((c + 20)) 1" "80O$c 0" "84S$c U$c"
  done
} > "$mv_sim"
mv_start() {  # program, info file, arguments...: starts it and prints its line's device
  local program=$1 info=$2
  shift 2
  "$bin/$program" --info "$info" "$@" < /dev/null > /dev/null 2>&1 &
  mv_pids+=("$!")
  for _ in $(seq 50); do [ -s "$info" ] && break; sleep 0.1; done
  sed -n 's/^device=//p' "$info"
}
mv_pids=()
mv_dev=$(mv_start tqv-qrbsim "$mv_root/relay.info" --config "$mv_sim")
mv_remote=$(mv_start tqv-qrbsim "$mv_root/remote.info" --config "$mv_sim")
printf 'number 0123456 connect %s\n' "$mv_remote" > "$mv_root/modem.cfg"
mv_modem=$(mv_start tqv-modemsim "$mv_root/modem.info" --config "$mv_root/modem.cfg" --events "$mv_root/modem.events")
"$bin/tqv-reg" add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "$mv_dev" /d COM3 /f > /dev/null
"$bin/tqv-reg" add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "$mv_modem" /d COM4 /f > /dev/null
echo "Relay simulator on $mv_dev (COM3); simulated modem on $mv_modem (COM4), number 0123456 -> relay on $mv_remote"

if "$bin/Movan" POLL:; then echo "Movan: done (exit 0)"; else echo "Movan: failed (exit $?)"; fi
for p in "${mv_pids[@]}"; do kill "$p" 2> /dev/null || true; wait "$p" 2> /dev/null || true; done
for d in "$mv_dev" "$mv_modem"; do
  "$bin/tqv-reg" delete 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "$d" /f > /dev/null || true
done
printf '\nSimulated modem events:\n'
sed 's/^/    /' "$mv_root/modem.events" 2> /dev/null || true

step "Movan: status log"
sed 's/\r$//; s/^/    /' "$mv_home/MVN-STS.LOG"
step "Movan: what it uploaded"
(cd "$mv_prj" && find . -name '*.ZTH' -o -name '*.ZTX' | LC_ALL=C sort | while read -r f; do
  printf '%8s  %s\n' "$(wc -c < "$f")" "C:\\MOVANDEMO\\PROJECT\\${f#./}" | sed 's|/|\\|g'
done)
printf '\nUpload list MVN-FTP.001:\n'
sed 's/\r$//; s/^/    /' "$mv_home/MVN-FTP.001" 2> /dev/null || echo "    (none)"

step "Movan: one uploaded recording converted by Distmill"
mv_unit="$mv_prj/S001/O001/U001"
if [ -f "$mv_unit/24063011.ZTH" ]; then
  printf '%s\r\n' "INPUT_FILE=24063011.ZTH" 'INPUT_PATH=C:\MOVANDEMO\PROJECT\S001\O001\U001' "INPUT_TYPE=1" \
    "OUTPUT_FILE=24063011.CFG" 'OUTPUT_PATH=C:\MOVANDEMO\PROJECT\S001\O001\U001' "OUTPUT_TYPE=2" > "$mv_unit/KLF_CONV.INI"
  if (cd "$mv_unit" && "$bin/Distmill"); then echo "Distmill: done (exit 0)"; else echo "Distmill: failed (exit $?)"; fi
  printf '\n24063011.CFG (first lines):\n'
  sed -n '1,6{s/\r$//;s/^/    /;p}' "$mv_unit/24063011.CFG" 2> /dev/null || true
fi
