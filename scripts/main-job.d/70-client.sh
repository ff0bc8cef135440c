# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# The parameter tool client QmtClient, driven as the tool starters drive it,
# through tqv-com: the module list, an instance created and looked at, packed
# into a .zpt file, written to the simulated relay and read back, copied and
# pasted. ("use IQmtRun" addresses the client's other dual interfaces; the
# object's IDispatch answers for IQmtModules.) Message boxes of the client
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
