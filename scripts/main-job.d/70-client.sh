# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# The parameter tool client QmtClient, driven as the tool starters drive it,
# through tqv-com: the module list, an instance created and looked at, packed
# into a .zpt file, written to the simulated relay and read back, copied and
# pasted, a template stored and applied by name; then its parameter setting
# window, driven with tqv-session ui: an edit saved and written to the
# simulated relay, a value changed inside the terminal, the terminal read
# back and compared.
# ("use IQmtRun" addresses the client's other dual interfaces; the object's
# IDispatch answers for IQmtModules.) Message boxes of the client
# and the module are answered by the unattended policy (C:\Temp\ui-answers.log).

client() { "$bin/tqv-com" create QmtClient.QmtClientObj --local "$@"; }

step "QmtClient: modules, an instance, its elements and function blocks, packed"
if client call GetListOfModules '""' \
     use IQmtConfig call CreateInstance Client1 "Bay 1 terminal" VKx700 en call CheckInstanceExistence Client1 VKx700 \
     use IQmtRun call ElementHasParameters Client1 110 VKx700 call GetListOfFBs Client1 VKx700 \
     call Compress Client1 VKx700 'C:\Temp\Client1.zpt' 1; then
  "$bin/tqv-com" storage "$TQV_MACHINE/c/Temp/Client1.zpt" | cut -c1-110
else
  echo "QmtClient: failed (exit $?)"
fi

step "QmtClient: the instance written to the simulated relay and read back"
if client use IQmtRun call WriteToTerminal Client1 VKx700 engineer 3 call ReadFromTerminal Client1 VKx700 engineer 3; then
  echo "The simulated terminal's transcript:"
  cut -c1-110 "$TQV_MACHINE/linkhub/terminals/Client1/transcript.txt" | sed 's/^/    /'
else
  echo "QmtClient: failed (exit $?)"
fi

step "QmtClient: copy Client1 and paste it as Client2 (the pasted instance is named NewTerminal)"
client use IQmtRun call Copy Client1 VKx700 || echo "QmtClient: copy failed (exit $?)"
client use IQmtRun call Paste Client2 VKx700 || echo "QmtClient: paste failed (exit $?)"
"$bin/tqv-reg" query 'HKLM\SOFTWARE\Varnel\Vistrel\Tqv\Qmt\Instances\Client2' /v Name

step "QmtClient: a template stored by name, a value changed, the template applied: the value is back"
dat="$TQV_MACHINE/c/Program Files/Tqv/Qmt/Instances/Client1/Client1.dat"
line2102() { grep $'^2102\t' "$dat" | tr -d '\r' | cut -f2- | tr '\t' ' '; }
if client use IQmtRun call Template Client1 VKx700 "Line 1" "Basic values" 0; then
  echo "Stored as template Line 1: 2102 (Line length) = $(line2102)"
  sed -i $'s/^2102\t[^\r]*/2102\t1.5\t1.5\t1.5\t1.5/' "$dat"
  echo "Changed in the instance:         2102 (Line length) = $(line2102)"
  client use IQmtRun call Template Client1 VKx700 "Line 1" '""' 1 || echo "QmtClient: applying the template failed (exit $?)"
  echo "After applying template Line 1:  2102 (Line length) = $(line2102)"
else
  echo "QmtClient: storing the template failed (exit $?)"
fi

step "QmtClient: the instance printed through the print server on the default PDF printer"
spool="$TQV_MACHINE/c/WINDOWS/SPOOL/PRINTERS"
if client use IQmtRun call Print Client1 VKx700 "Station A/Bay 1/Terminal 7" 3; then
  newest=$(ls -t "$spool"/*.pdf 2>/dev/null | head -1)
  if [ -n "$newest" ]; then
    echo "Printed: $newest ($(pdfinfo "$newest" 2>/dev/null | awk '/^Pages:/ {print $2}') pages)"
  else
    echo "QmtClient: the print left no PDF in $spool"
  fi
else
  echo "QmtClient: printing failed (exit $?)"
fi

step "QmtClient: the parameter setting window of the instance, driven from outside as a person would"
# A starter's Open shows the window and returns when it closes, so it runs in
# the background while tqv-session drives the window: open General under
# Distance protection, change Line length (2102), save with Ctrl+S, take a
# picture, leave with File Exit.
ui() { "$bin/tqv-session" ui "$@"; }
window='caption:Station A/Bay 1/Terminal 7 - Qumetra'
client use IQmtRun call Open Client1 '""' VKx700 "Station A/Bay 1/Terminal 7" engineer 3 \
  > "$TQV_MACHINE/client-open.log" 2>&1 &
opener=$!
if ui find "$window" --timeout 30000 > /dev/null; then
  # The window has its title while it is set up; it is shown once that is done.
  for _ in $(seq 1 100); do
    ui list | grep -q $'Station A/Bay 1/Terminal 7 - Qumetra\t[^\t]*\tvisible' && break
    sleep 0.1
  done
  ui pick "$window" --id 2 --text 'Terminal 7\Distance protection\General' &&
    ui type "$window" --text 50.0 42.5 &&
    ui keys "$window" "Delete Delete Delete Delete" &&
    ui keys "$window" Ctrl+S &&
    mkdir -p "$TQV_MACHINE/snapshots" &&
    ui snapshot "$window" "$TQV_MACHINE/snapshots/client-window.png" &&
    echo "Snapshot of the window: $TQV_MACHINE/snapshots/client-window.png"
  # Write the edited element to the simulated relay (Ctrl+W; the question's
  # default button, OK, is the unattended answer), change one value inside
  # the simulated terminal, read the element back (Read from Terminal,
  # Selection) and choose Compare.
  values="$TQV_MACHINE/linkhub/terminals/Client1/values.txt"
  if ui keys "$window" Ctrl+W && [ -f "$values" ]; then
    echo "General written to the simulated relay:"
    grep -a '2102' "$values" | head -2 | sed 's/^/    /'
    awk -F'\t' 'BEGIN { OFS = "\t" } !done && $1 ~ /2102$/ { $3 = "77.7"; done = 1 } { print }' "$values" \
      > "$values.new" && mv "$values.new" "$values"
    echo "Changed inside the simulated terminal:"
    grep -a '2102' "$values" | head -1 | sed 's/^/    /'
    choice='caption:Read from Terminal'
    ui menu "$window" --command 32782 &&
      ui find "$choice" --timeout 30000 > /dev/null &&
      ui click "$choice" --id 260 &&
      ui find 'caption:Difference List' --timeout 30000 > /dev/null &&
      ui snapshot "$window" "$TQV_MACHINE/snapshots/client-window-read.png" &&
      ui snapshot 'caption:Difference List' "$TQV_MACHINE/snapshots/client-differences.png" &&
      echo "The difference list after the read:" &&
      ui items 'caption:Difference List' --id 229 | cut -c1-110 | sed 's/^/    /' &&
      echo "Snapshots: $TQV_MACHINE/snapshots/client-window-read.png, $TQV_MACHINE/snapshots/client-differences.png"
    ui keys 'caption:Difference List' Escape || echo "QmtClient: the difference list did not close (exit $?)"
  else
    echo "QmtClient: writing the element failed (exit $?)"
  fi
  ui menu "$window" "File|Exit" || echo "QmtClient: the window did not close (exit $?)"
else
  echo "QmtClient: no window (exit $?)"
fi
wait "$opener" && echo "Open returned after the window closed" || echo "QmtClient: Open failed (exit $?)"
dat="$TQV_MACHINE/c/Program Files/Tqv/Qmt/Instances/Client1/Client1.dat"
printf 'Stored value of 2102 (Line length), setting groups 1 to 4: %s\n' \
  "$(grep $'^2102\t' "$dat" | tr -d '\r' | cut -f2- | tr '\t' ' ')"
