# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# The parameter view control QmtView: a small host program opens a terminal
# of the sample module through the module server, hosts the control in a
# dialog, fills its element tree and the rows of zone 1 (setting group 1),
# and saves PNG snapshots of the rows and of the zones' children list.

step "QmtView: the parameter view control filled from the sample terminal"
view_dir="$TQV_MACHINE/snapshots"
mkdir -p "$view_dir"
if "$bin/qmtview-demo" --instance ViewDemo --element 221 --group 0 \
     --rows-png "$view_dir/qmtview-rows.png" --list-png "$view_dir/qmtview-list.png"; then
  echo "qmtview-demo: done (exit 0)"
else
  echo "qmtview-demo: failed (exit $?)"
fi
