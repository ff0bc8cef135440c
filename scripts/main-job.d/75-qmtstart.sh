# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# QmtStart, the configuration tool's link to the parameter tool client: the
# driver qmtstart-driver stands in for the configuration tool. It starts
# QmtStart with its window, opens the DDE conversation "WRAPPER"/"QMT" and
# sends a project's requests (modules, create, function blocks, print, copy,
# paste, delete, terminate), printing the decoded answers; QmtStart runs each
# through the real QmtClient. Then the project's Krt registry tree and its
# PrjFB.LST. Boxes are answered by the unattended policy (C:\Temp\ui-answers.log).

step "QmtStart: a configuration-tool project's requests over DDE"
qs_c=$(sed -n 's/^[Cc]=//p' "$TQV_MACHINE/drives.map" | head -n 1)
case "$qs_c" in
  /*) ;;
  *) qs_c="$TQV_MACHINE/$qs_c" ;;
esac
qs_project='C:\KRT731\Projects\Station'
mkdir -p "$qs_c/KRT731/Projects/Station"
# Most requests are answered before their work is done; the pauses let each
# finish before the next, as a person's clicks would.
"$bin/qmtstart-driver" --start-text "$qs_project" wait-start init req:QMTInstalledModules \
  "req:QMTCreateTerminal VKx700 $qs_project R1 x Bay 1 relay" sleep:1500 \
  "req:QMTCreateTerminal VKx700 $qs_project R2 x Bay 2 relay" sleep:1500 \
  "req:QMTCheckFunctionblock $qs_project VKx700 R1" \
  "req:QMTPrintTerminal $qs_project R1" \
  "req:QMTCopyTerminal $qs_project R1" sleep:1500 \
  "req:QMTPasteTerminal $qs_project R3" sleep:1500 \
  "req:QMTDeleteTerminal $qs_project R2 x" \
  req:QMTTerminate end | sed 's/^/    /' || echo "QmtStart: the driver failed (exit $?)"

step "QmtStart: the project's Krt tree and PrjFB.LST"
"$bin/tqv-reg" query 'HKLM\SOFTWARE\Varnel\Vistrel\Tqv\Krt\Projects\C:/KRT731/Projects/Station' /s | sed 's/^/    /' ||
  echo "QmtStart: no project key"
printf '\nPrjFB.LST:\n'
sed 's/\r$//; s/^/    /' "$qs_c/KRT731/Projects/Station/PrjFB.LST" 2>/dev/null || echo "    (none)"
