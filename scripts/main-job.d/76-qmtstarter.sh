# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# QmtStarter, the SCADA system's link to the parameter tool client: a Create
# command makes a terminal instance through the real QmtClient and registers
# it with the communication manager Linkhub; a Delete command deletes it
# again. Between them, Linkhub's instances.txt and the instance key.
# Boxes are answered by the unattended policy (C:\Temp\ui-answers.log).

qst_host=${TQV_COMPUTERNAME:-$(hostname)}
qst_host=$(printf '%s' "${qst_host%%.*}" | tr '[:lower:]' '[:upper:]')
qst_id='scada-7f3a-1'
qst_key="HKLM\\SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\$qst_id"

step "QmtStarter: Create $qst_id (module VKx700) on $qst_host"
"$bin/QmtStarter" Create "$qst_id;VKx700;VKx700;1;$qst_host;Station 7;Bay 7 distance relay" ||
  echo "QmtStarter: Create failed (exit $?)"

step "QmtStarter: Linkhub's registration and the instance key"
printf 'linkhub/instances.txt:\n'
sed 's/^/    /' "$TQV_MACHINE/linkhub/instances.txt" 2>/dev/null || echo "    (none)"
"$bin/tqv-reg" query "$qst_key" | sed 's/^/    /' || echo "QmtStarter: no instance key"

step "QmtStarter: Delete $qst_id"
"$bin/QmtStarter" Delete "$qst_id;VKx700;$qst_host" || echo "QmtStarter: Delete failed (exit $?)"
"$bin/tqv-reg" query "$qst_key" >/dev/null 2>&1 && echo "    the instance key is still there" ||
  echo "    the instance key is gone"
