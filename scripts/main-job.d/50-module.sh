# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# The module server QmdVkx700: a small client creates an instance of the
# sample module, opens it through the server, prints its element tree and a
# few parameters, changes one value and shows it stored; then writes an
# element to the simulated relay, changes a value in the tool only, reads
# the relay back and shows the comparison.

step "QmdVkx700: an instance through the module server and the simulated relay"
if "$bin/qmd-demo" Demo1; then echo "qmd-demo: done (exit 0)"; else echo "qmd-demo: failed (exit $?)"; fi
