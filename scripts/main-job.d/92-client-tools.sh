# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# The parameter tool client hands its instance to the other tools from its
# own commands, in its parameter setting window driven as a person would:
# Edit > Synchronization runs the instance synchronizer on the open instance
# (a value set outside its range beforehand is set back to its default, and
# the synchronizer's report window stays after the call), and Edit > Hexmire
# writes QMTparam.ini into the zone plotter's folder and starts the zone
# plotter installed there, which draws the terminal's zones. What each
# produced is printed; the windows are closed at the end.

step "QmtClient: Edit > Synchronization and Edit > Hexmire from the parameter setting window"
ct_ui() { "$bin/tqv-session" ui "$@"; }
ct_caption='Station A/Bay 1/Terminal 7 - Qumetra'
ct_window="caption:$ct_caption"
ct_dat="$TQV_MACHINE/c/Program Files/Tqv/Qmt/Instances/Client1/Client1.dat"
ct_line() { grep -a $'^2102\t' "$ct_dat" | tr -d '\r' | tr '\t' ' '; }
if [ -f "$ct_dat" ]; then
  # Line length (2102, 0.1 to 1000 km) of setting group 1 outside its range.
  sed -i 's/^2102\t[^\t]*\t/2102\t1000.1\t/' "$ct_dat"
  echo "Before:                     $(ct_line)"
  "$bin/tqv-com" create QmtClient.QmtClientObj --local use IQmtRun \
    call Open Client1 '""' VKx700 "Station A/Bay 1/Terminal 7" engineer 3 > "$TQV_MACHINE/client-tools-open.log" 2>&1 &
  ct_opener=$!
  if ct_ui find "$ct_window" --timeout 30000 > /dev/null; then
    for _ in $(seq 1 100); do
      ct_ui list | grep -q $'Station A/Bay 1/Terminal 7 - Qumetra\t[^\t]*\tvisible' && break
      sleep 0.1
    done
    ct_pid=$(ct_ui list | awk -F'\t' -v c="$ct_caption" '$4 == c { print $2; exit }')

    # Synchronization: the question is answered Yes.
    ct_ui answer "$ct_pid" --caption QMT --button Yes
    if ct_ui menu "$ct_window" "Edit|Synchronization"; then
      echo "After Edit > Synchronization: $(ct_line)"
      if ct_sync=$(ct_ui find caption:Synchronization --timeout 10000); then
        ct_sections=$(ct_ui items caption:Synchronization --id 1 | cut -f3-) || true
        echo "The synchronizer's window stays after the call; it lists $(printf '%s\n' "$ct_sections" | wc -l) sections with changes, the first:"
        printf '%s\n' "$ct_sections" | head -n 7 | sed 's/\\\\/\\/g; s/^/    /'
        ct_ui pick caption:Synchronization --id 1 --text 'ROOT\Distance protection\General' &&
          echo "Its replacements in General (parameter, group, old, new):" &&
          ct_ui items caption:Synchronization --id 2 | cut -f3- | sed 's/\t/ | /g;s/^/    /'
        mkdir -p "$TQV_MACHINE/snapshots"
        ct_ui snapshot caption:Synchronization "$TQV_MACHINE/snapshots/client-synchronization.png" &&
          echo "Snapshot: $TQV_MACHINE/snapshots/client-synchronization.png"
        "$bin/tqv-session" post "$ct_sync" WM_CLOSE && echo "The synchronizer's window is closed."
      else
        echo "QmtClient: no synchronizer window"
      fi
    else
      echo "QmtClient: Edit > Synchronization failed (exit $?)"
    fi
    grep -a -A2 'OnEditSynchronization' "$TQV_MACHINE/c/Temp/QMT/qmtclient.log" 2> /dev/null | sed 's/^/    log: /' || true

    # The zone plotter.
    ct_plot='class:Afx:400000:0'
    if ct_ui menu "$ct_window" "Edit|Hexmire"; then
      if ct_ui find "$ct_plot" --timeout 30000 > /dev/null; then
        # Loaded once the Zones menu's group items answer.
        for _ in $(seq 1 150); do
          ct_ui menu "$ct_plot" --command 4140 > /dev/null 2>&1 && break
          sleep 0.2
        done
        ct_ui menu "$ct_plot" --command 4102
        echo "The client wrote QMTparam.ini into the zone plotter's folder; its head:"
        head -n 9 "$TQV_MACHINE/c/Program Files/Tqv/Qmt/QMTparam.ini" | tr -d '\r' | sed 's/^/    /'
        echo "The zone plotter ($(ct_ui list | awk -F'\t' '$3 == "Afx:400000:0" { print $4; exit }')) says: $(ct_ui text "$ct_plot" --id 59393)"
        mkdir -p "$TQV_MACHINE/snapshots"
        ct_ui snapshot "$ct_plot" "$TQV_MACHINE/snapshots/client-hexmire.png" &&
          echo "Snapshot of the zones: $TQV_MACHINE/snapshots/client-hexmire.png"
        ct_ui menu "$ct_plot" --command 57665 > /dev/null 2>&1 || true
      else
        echo "QmtClient: no zone plotter window"
      fi
    else
      echo "QmtClient: Edit > Hexmire failed (exit $?)"
    fi
    ct_ui menu "$ct_window" "File|Exit" || echo "QmtClient: the window did not close (exit $?)"
  else
    echo "QmtClient: no window (exit $?)"
  fi
  wait "$ct_opener" && echo "Open returned after the window closed" || echo "QmtClient: Open failed (exit $?)"
else
  echo "QmtClient: the instance Client1 is missing ($ct_dat)"
fi
