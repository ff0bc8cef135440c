# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# The bus DDE server QRBBus: the relay simulator tqv-qrbsim plays slave 5 on
# a pseudo-terminal mapped as COM5, QRBBus serves the configured topic RELAY
# on that line, and the DDE client tqv-ddeclient reads a point, writes one
# (read back once the slave confirmed it) and receives the slave's event
# through the advised item L (event list).

step "QRBBus: a DDE client reads, writes and receives an event"
qb_c=$(sed -n 's/^[Cc]=//p' "$TQV_MACHINE/drives.map" | head -n 1)
case "$qb_c" in
  /*) ;;
  *) qb_c="$TQV_MACHINE/$qb_c" ;;
esac
qb_root="$qb_c/QRBBUSDEMO"
rm -rf "$qb_root"
mkdir -p "$qb_root"
printf '%s\n' "slave 5 id VKX720" "point 5 1S5 1.5" "point 5 0S2 42" "event 5 12.345 0E54" > "$qb_root/relay.sim"
printf '%s\r\n' "[QRBBUS]" "ProtocolTimer=20" "[COM5:]" "BaudRate=9600" "TimeSyncRate=0" "SyncOnTimechange=0" \
  'EventFile=C:\QRBBUSDEMO\EVENT.LOG' "[Topic RELAY]" "Interface=COM5" "Slave=5" "UpdateInterval=500" \
  "[Debug]" "ShowEvents=1" > "$qb_root/QRBBUS.INI"
"$bin/tqv-qrbsim" --info "$qb_root/relay.info" --config "$qb_root/relay.sim" \
  --transcript "$qb_root/transcript.txt" < /dev/null > /dev/null 2>&1 &
qb_sim=$!
for _ in $(seq 50); do [ -s "$qb_root/relay.info" ] && break; sleep 0.1; done
qb_dev=$(sed -n 's/^device=//p' "$qb_root/relay.info")
"$bin/tqv-reg" add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "$qb_dev" /d COM5 /f > /dev/null
echo "Relay simulator on $qb_dev (COM5)"
TQV_DDEKIT_LOG="$qb_root/server.log" "$bin/QRBBus" '/D:C:\QRBBUSDEMO\QRBBUS.INI' < /dev/null > /dev/null 2>&1 &
qb_server=$!
if "$bin/tqv-ddeclient" init:QRBBUS:RELAY request:SR1.5 request:SI.2 advise:L advise:STATUS advise:SR1.5 \
  poke:SR1.5=2.5 wait:SR1.5=2.5 "wait:L=12.345 0E54" execute:EXIT ended; then
  echo "tqv-ddeclient: done (exit 0)"
else
  echo "tqv-ddeclient: failed (exit $?)"
fi
for _ in $(seq 100); do kill -0 "$qb_server" 2> /dev/null || break; sleep 0.1; done
kill "$qb_server" 2> /dev/null || true
wait "$qb_server" 2> /dev/null || true
kill "$qb_sim" 2> /dev/null || true
wait "$qb_sim" 2> /dev/null || true
"$bin/tqv-reg" delete 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "$qb_dev" /f > /dev/null || true
printf '\nQRBBus log:\n'
sed 's/^[^/]*\///; s/^/    /' "$qb_root/server.log" 2> /dev/null || true
printf '\nRequests the relay received (first lines):\n'
sed -n '1,8s/^/    /p' "$qb_root/transcript.txt" 2> /dev/null || true
