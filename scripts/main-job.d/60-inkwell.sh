# Sourced by scripts/main-job.sh ($bin, $root and step are set there).
# The print server Inkwell: the demo instance of the module step printed as
# the parameter tool client's IQmtRun Print does it, on the default printer
# (a PDF file) and into a print file; shows the page count and the text of
# the first page, and the start of the print file.

step "Inkwell: printing the demo instance on the default printer and into a print file"
ink_out=$("$bin/inkwell-demo" Demo1) && ink_rc=0 || ink_rc=$?
printf '%s\n' "$ink_out"
echo "inkwell-demo: exit $ink_rc"
ink_pdf=$(printf '%s\n' "$ink_out" | sed -n 's/^pdf: //p')
ink_txt=$(printf '%s\n' "$ink_out" | sed -n 's/^file: //p')
if [ -n "$ink_pdf" ] && [ -f "$ink_pdf" ]; then
  printf '\npdfinfo:\n'
  pdfinfo "$ink_pdf" | sed -n 's/^\(Pages\|Page size\|Title\):/    &/p'
  printf '\nText of the first page (pdftotext -layout):\n'
  pdftotext -layout -f 1 -l 1 "$ink_pdf" - | sed 's/^/    /'
fi
if [ -n "$ink_txt" ] && [ -f "$ink_txt" ]; then
  printf '\nThe print file (first 30 lines, TABs shown as "->"):\n'
  sed -n '1,30{s/\r$//;s/\t/->/g;s/^/    /;p}' "$ink_txt"
fi
