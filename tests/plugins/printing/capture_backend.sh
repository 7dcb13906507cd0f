#!/bin/sh
# A CUPS backend for tests: writes the document of each job, exactly as the queue received it,
# to <folder>/<job id>.pdf and the job's name to <folder>/<job id>.title, where the device URI
# is capture:<folder>. Each file appears whole: it is written beside, then renamed.
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Capture to a folder"'
  exit 0
fi
folder=${DEVICE_URI#capture:}
if [ $# -ge 6 ]; then cat "$6"; else cat; fi > "$folder/$1.pdf.part" || exit 1
printf '%s' "$3" > "$folder/$1.title.part" || exit 1
mv "$folder/$1.title.part" "$folder/$1.title" && mv "$folder/$1.pdf.part" "$folder/$1.pdf"
