# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# The zone plotter Hexmire: the hand-over file of the sample terminal is
# written as the parameter tool client writes it, Hexmire is started on it
# and driven from outside as a person would (tqv-session ui): the distance
# zones and the phase selection shown, the full plot, the fault points, the
# measuring cursors and the legend window. It leaves a PNG snapshot, a print
# on the default printer (a PDF file) and an export of all zones to a RIO
# file, cut by the general fault criteria zone.

step "Hexmire: the zone plotter on the sample terminal (snapshot, print, RIO export)"
hx_dir="$TQV_MACHINE/snapshots"
mkdir -p "$hx_dir"
hx_ui() { "$bin/tqv-session" ui "$@"; }
hx_frame="class:Afx:400000:0"
"$bin/hexmire-handover" --model "$root/outside/vkx700-module/data/VKx700.model" --printer
"$bin/Hexmire" > "$TQV_MACHINE/hexmire.out" 2>&1 &
hx_pid=$!
# Loaded once the Zones menu's group items answer.
for _ in $(seq 1 150); do
  hx_ui menu "$hx_frame" --command 4140 > /dev/null 2>&1 && break
  sleep 0.2
done
for hx_cmd in 4141 4102 4137 4239 4238 4203; do hx_ui menu "$hx_frame" --command "$hx_cmd"; done
hx_ui snapshot "$hx_frame" "$hx_dir/hexmire.png" && echo "snapshot: $hx_dir/hexmire.png"
hx_ui snapshot caption:Legend "$hx_dir/hexmire-legend.png" && echo "legend: $hx_dir/hexmire-legend.png"

hx_spool="$TQV_MACHINE/c/WINDOWS/SPOOL/PRINTERS"
hx_ui answer "$hx_pid" --caption Print --button OK
hx_ui menu "$hx_frame" --command 57607
hx_pdf=$(ls -t "$hx_spool"/*-Plotvane.pdf 2> /dev/null | head -1)
if [ -n "$hx_pdf" ]; then
  cp "$hx_pdf" "$hx_dir/hexmire-print.pdf"
  echo "printed: $hx_dir/hexmire-print.pdf"
  pdfinfo "$hx_dir/hexmire-print.pdf" | sed -n 's/^\(Pages\|Page size\|Title\):/    &/p'
else
  echo "printed: no PDF found"
fi

hx_ui answer "$hx_pid" --caption "Save RIO file" --file 'C:\Temp\hexmire-zones.rio'
hx_ui menu "$hx_frame" --command 4254
hx_ui check "caption:RIO cut-off zones" --id 1018 on
hx_ui click "caption:RIO cut-off zones" --id 1
hx_rio="$TQV_MACHINE/c/Temp/hexmire-zones.rio"
for _ in $(seq 1 50); do [ -f "$hx_rio" ] && break; sleep 0.2; done
if [ -f "$hx_rio" ]; then
  cp "$hx_rio" "$hx_dir/hexmire-zones.rio"
  echo "RIO export: $hx_dir/hexmire-zones.rio ($(grep -c 'BEGIN ZONE' "$hx_rio") zones); its first zone:"
  sed -n '1,/END ZONE/{s/\r$//;s/^/    /;p}' "$hx_rio"
else
  echo "RIO export: no file"
fi
printf '\nWhat Hexmire showed and how it was answered:\n'
hx_ui transcript "$hx_pid" | sed 's/^/    /'
hx_ui menu "$hx_frame" --command 57665
wait "$hx_pid" && echo "Hexmire: exit 0" || echo "Hexmire: exit $?"
