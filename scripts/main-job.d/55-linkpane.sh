# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# The communication setup of the demo instance (Demo1, made by qmd-demo)
# through the module server, the communication manager and Linkpane: the
# module's ShowDialog runs in the background while tqv-session drives
# Linkpane's dialogs (Modem picked, a telephone number and a slave number
# given), PNG snapshots are saved and the stored settings storage printed.

step "Linkpane: the communication setup of Demo1 through QmdVkx700, Linkhub and Linkpane"
lp_ui() { "$bin/tqv-session" ui "$@"; }
lp_setup='caption:Communication Setup'
lp_modem='caption:Modem Settings'
lp_shots="$TQV_MACHINE/snapshots"
mkdir -p "$lp_shots"
"$bin/tqv-com" create QmdVkx700.QmdVkx700Obj --local call Open Demo1 '""' use ICommunicationSetup call ShowDialog Demo1 \
  > "$TQV_MACHINE/linkpane-setup.log" 2>&1 &
lp_shower=$!
if lp_ui find "$lp_setup" --timeout 30000 > /dev/null; then
  lp_ui pick "$lp_setup" --id 206 --text Modem &&
    lp_ui click "$lp_setup" --id 205 &&
    lp_ui find "$lp_modem" --timeout 10000 > /dev/null &&
    lp_ui type "$lp_modem" --id 246 "0041 56 205 11 11" &&
    lp_ui pick "$lp_modem" --id 250 --text 12 &&
    lp_ui snapshot "$lp_modem" "$lp_shots/linkpane-modem.png" &&
    lp_ui click "$lp_modem" --id 1 &&
    lp_ui snapshot "$lp_setup" "$lp_shots/linkpane-setup.png" &&
    echo "Snapshots: $lp_shots/linkpane-setup.png, $lp_shots/linkpane-modem.png"
  lp_ui click "$lp_setup" --id 1 || echo "Linkpane: the dialog did not close (exit $?)"
else
  echo "Linkpane: no setup dialog (exit $?)"
fi
wait "$lp_shower" && echo "ShowDialog returned after OK" || echo "Linkpane: ShowDialog failed (exit $?)"
echo "The stored settings of Demo1:"
"$bin/tqv-com" storage "$TQV_MACHINE/linkhub/terminals/Demo1/comm.stg" | sed 's/^/    /'
