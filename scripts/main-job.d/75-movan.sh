# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# Movan polls a sample project of one direct and one modem station: the
# relay simulator tqv-qrbsim plays a relay terminal on a pseudo-terminal
# mapped as COM3 (the direct station), a second one plays the remote
# station's relay behind the simulated modem tqv-modemsim (its line mapped
# as COM4, the number 0123456 connecting to that relay). The modem station
# is dialled through the stand-in dialer Telvix (copied to
# <tqvrootdir>\MODEM3\Telvix). A third station is a file station: its
# station computer's command server tqv-stationsrv (sending with lrzsz sz,
# answering the remote-list request with Movan in remote-list mode) sits
# on the far side of a pseudo-terminal pair mapped as COM5. The direct
# station also has an FTP unit: its zipped recording comes through the
# IEC 61850 bridge from the test FTP server tqv-ftpserver and Bundlex makes
# the named set. Then the uploaded files are listed, one recording is
# converted to COMTRADE with Distmill, and the part checks that every
# station's recordings are on the upload list with no Communication Error
# in the status log (the main job fails otherwise).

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
mv_write "$mv_prj/CHOICES.DSC" "PROJECT,Sample project" "S001,Direct station" "S002,Modem station" \
  "S003,File station"
for s in S001 S002; do
  mv_write "$mv_prj/$s/MVN-STN.VAL" "#INF-HDL 4" "#POL-INT 1"
  mv_write "$mv_prj/$s/SPIN.CNF" "${mv_spin[@]}"
  mv_write "$mv_prj/$s/CHOICES.DSC" "$s,Station" "O001,Feeder bay"
  mv_write "$mv_prj/$s/O001/MVN-OBJ.VAL" "#SET-USE 0"
  mv_write "$mv_prj/$s/O001/CHOICES.DSC" "O001,Feeder bay" "U001,Line relay"
  mv_write "$mv_prj/$s/O001/U001/CHOICES.DSC" "U001,MOVAN VKX7XXV1" "COMM,Communication"
  mv_write "$mv_prj/$s/O001/U001/COMM/SLAVE.DAT" "5"
done
# The file station: a station computer keeps the recordings as files.
mv_write "$mv_prj/S003/MVN-STN.VAL" "#INF-HDL 4" "#POL-INT 1" "#STN-TYP 1"
mv_write "$mv_prj/S003/SPIN.CNF" "DEVICE=COM5" "BAUD_RATE=9600" "PARITY=N" "WORD_LENGTH=8" "STOP_BITS=1"
mv_write "$mv_prj/S003/PHN-STN.DAT" "CONNECTION=DIRECT"
mv_write "$mv_prj/S003/CHOICES.DSC" "S003,Station" "O001,Transformer bay"
mv_write "$mv_prj/S003/O001/MVN-OBJ.VAL" "#SET-USE 0"
mv_write "$mv_prj/S003/O001/CHOICES.DSC" "O001,Transformer bay" "U001,Recorder"
mv_write "$mv_prj/S003/O001/U001/CHOICES.DSC" "U001,MOVAN VKX7XXV1" "COMM,Communication"
mv_write "$mv_prj/S003/O001/U001/COMM/SLAVE.DAT" "5"
mv_write "$mv_prj/S003/O001/U001/Tml.txt" "Protocol=QRB"
# The FTP unit of the direct station: relay terminal 6.
mv_write "$mv_prj/S001/O001/CHOICES.DSC" "O001,Feeder bay" "U001,Line relay" "U002,Busbar relay"
mv_write "$mv_prj/S001/O001/U002/CHOICES.DSC" "U002,MOVAN VKX7XXV1" "COMM,Communication"
mv_write "$mv_prj/S001/O001/U002/COMM/SLAVE.DAT" "6"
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
  # Terminal 6 keeps its recording 5 as a zip file on its FTP server: the
  # recording of movan/samples/ftp (triggered 21 March 2005, sequence 7).
  echo "terminal 6 state 5 type VKA771"
  echo "terminal 6 defaults"
  echo "recording 6 5 date 05-03-21 time 14.05.33.123 seq 7 testtrig 0"
} > "$mv_sim"

# The relay archive on the FTP server: the recording of movan/samples/ftp.
mv_ftproot="$mv_root/FTPROOT"
mkdir -p "$mv_ftproot"
(cd "$root/movan/samples/ftp" && zip -q -j "$mv_ftproot/drec_5.zip" Dist.cfg Dist.dat Dist.hdr)
# Bundlex is where the installation keeps it (tqv-setup placed it in
# Krt740's Zip folder).
test -x "$mv_c/Program Files/Tqv/Krt740/Zip/Bundlex"
# The station computer's tree: a copy of the file station with two
# recordings (COMTRADE pairs) the project lacks.
mv_pc="$mv_root/STATIONPC/PROJECT"
mkdir -p "$mv_pc"
cp -r "$mv_prj/S003" "$mv_pc/"
for n in 105 106; do
  mv_write "$mv_pc/S003/O001/U001/240702_A_$n.CFG" "Station,REC,1999" "2,1A,1D" "1,IA,,,A,1,0,0,-1,1,1,1,P" \
    "1,D1,,,0" "50" "1" "1000,3" "02/07/2024,08:00:0${n: -1}.000000" "02/07/2024,08:00:0${n: -1}.100000" "ASCII"
  mv_write "$mv_pc/S003/O001/U001/240702_A_$n.DAT" "1,0,1,0" "2,1000,2,1" "3,2000,1,0"
done
# Started in this shell (not in a command substitution), so that their
# process ids are kept and they are ended after the poll.
mv_start() {  # variable, program, info file, arguments...: starts it, its line's device into the variable
  local var=$1 program=$2 info=$3
  shift 3
  "$bin/$program" --info "$info" "$@" < /dev/null > /dev/null 2>&1 &
  mv_pids+=("$!")
  for _ in $(seq 50); do [ -s "$info" ] && break; sleep 0.1; done
  printf -v "$var" '%s' "$(sed -n 's/^device=//p' "$info")"
}
mv_pids=()
mv_start mv_dev tqv-qrbsim "$mv_root/relay.info" --config "$mv_sim"
mv_start mv_remote tqv-qrbsim "$mv_root/remote.info" --config "$mv_sim"
printf 'number 0123456 connect %s\n' "$mv_remote" > "$mv_root/modem.cfg"
mv_start mv_modem tqv-modemsim "$mv_root/modem.info" --config "$mv_root/modem.cfg" --events "$mv_root/modem.events"
"$bin/tqv-ptypair" --info "$mv_root/station.info" < /dev/null > /dev/null 2>&1 &
mv_pids+=("$!")
for _ in $(seq 50); do [ -s "$mv_root/station.info" ] && break; sleep 0.1; done
mv_stn=$(sed -n 's/^a=//p' "$mv_root/station.info" 2> /dev/null || true)
mv_pc_line=$(sed -n 's/^b=//p' "$mv_root/station.info" 2> /dev/null || true)
"$bin/tqv-stationsrv" --root "$mv_pc" --remotelist "$bin/Movan REMOTELIST:" --log "$mv_root/STATIONPC/server.log" \
  < "$mv_pc_line" > "$mv_pc_line" 2> /dev/null &
mv_pids+=("$!")
"$bin/tqv-ftpserver" --root "$mv_ftproot" --user relay --password "relay pw" --port-file "$mv_root/ftp.port" \
  < /dev/null > /dev/null 2>&1 &
mv_pids+=("$!")
for _ in $(seq 100); do [ -s "$mv_root/ftp.port" ] && break; sleep 0.1; done
mv_ftp_port=$(cat "$mv_root/ftp.port" 2> /dev/null || true)
mv_write "$mv_prj/S001/O001/U002/Tml.txt" "Protocol=QRB" "FTP=1" "ServerName=127.0.0.1:$mv_ftp_port" \
  "UserName=relay" "Lo=relay pw"
"$bin/tqv-reg" add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "$mv_dev" /d COM3 /f > /dev/null
"$bin/tqv-reg" add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "$mv_modem" /d COM4 /f > /dev/null
"$bin/tqv-reg" add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "$mv_stn" /d COM5 /f > /dev/null || true
echo "Relay simulator on $mv_dev (COM3); simulated modem on $mv_modem (COM4), number 0123456 -> relay on $mv_remote"
echo "Station computer on $mv_pc_line (COM5: $mv_stn); FTP server on 127.0.0.1:$mv_ftp_port"

if "$bin/Movan" POLL:; then echo "Movan: done (exit 0)"; else echo "Movan: failed (exit $?)"; fi
for p in "${mv_pids[@]}"; do kill "$p" 2> /dev/null || true; wait "$p" 2> /dev/null || true; done
for d in "$mv_dev" "$mv_modem" "$mv_stn"; do
  "$bin/tqv-reg" delete 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "$d" /f > /dev/null || true
done
printf '\nSimulated modem events:\n'
sed 's/^/    /' "$mv_root/modem.events" 2> /dev/null || true
printf '\nLines the station computer received:\n'
sed 's/^/    /' "$mv_root/STATIONPC/server.log" 2> /dev/null || true

step "Movan: status log"
sed 's/\r$//; s/^/    /' "$mv_home/MVN-STS.LOG"
step "Movan: what it uploaded"
(cd "$mv_prj" && find . -iname '*.ZTH' -o -iname '*.ZTX' -o -iname '*.CFG' -o -iname '*.DAT' -o -iname '*.HDR' |
  grep -v -e '/COMM/' -e '/MVN\.DAT$' -e '/PHN-STN\.DAT$' | LC_ALL=C sort | while read -r f; do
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

step "Movan: every station's recordings listed"
mv_listed=$(sed 's/\r$//' "$mv_home/MVN-FTP.001" 2> /dev/null || true)
mv_failed=0
for r in 'S001\O001\U001\24063011.ZTH' 'S001\O001\U001\24070102.ZTH' 'S001\O001\U002\05032107.cfg' \
  'S002\O001\U001\24063011.ZTH' 'S002\O001\U001\24070102.ZTH' \
  'S003\O001\U001\240702_A_105.cfg' 'S003\O001\U001\240702_A_106.cfg'; do
  if grep -qixF "C:\MOVANDEMO\PROJECT\\$r" <<< "$mv_listed"; then
    echo "    listed: $r"
  else
    echo "    NOT LISTED: $r"
    mv_failed=1
  fi
done
if grep -q "Communication Error" "$mv_home/MVN-STS.LOG"; then
  echo "    the status log holds a Communication Error"
  mv_failed=1
fi
if [ "$mv_failed" != 0 ]; then
  printf 'Movan: the check failed; its event log:\n'
  sed 's/\r$//; s/^/    /' "$mv_home/DATA/MVN-LOG.001" 2> /dev/null || true
  echo
  return 1
fi
echo "Movan: every station's recordings are listed, no Communication Error"
