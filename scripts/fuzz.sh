#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz/ with clang and fuzzes each in turn for SECONDS (default
# 60), starting from its corpus and the JSON dictionary. Prints each target's executions and
# findings, then the total. The inputs found along the way are kept in the build folder
# (fuzz-corpus/), never in the tree; a finding is written to fuzz-findings/<target>/ and makes
# the script exit non-zero once every target has run.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/deps.sh"
install_missing "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"

DURATION=${1:-60}
FUZZ=${FISCADESK_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
build_fuzz_targets "$FUZZ"

total=0
failed=0
printf '%-26s %14s %8s %9s\n' target executions corpus findings
for bin in "$FUZZ"/bin/fuzz/fuzz_*; do
  name=$(basename "$bin")
  work="$FUZZ/fuzz-corpus/$name"
  findings="$FUZZ/fuzz-findings/$name"
  rm -rf "$findings"
  mkdir -p "$work" "$findings"
  log="$FUZZ/fuzz-findings/$name.log"
  status=0
  "$bin" -max_total_time="$DURATION" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -dict="$ROOT/tests/fuzz/json.dict" -artifact_prefix="$findings/" \
    "$work" "$ROOT/tests/fuzz/corpus/${name#fuzz_}" >"$log" 2>&1 || status=$?
  # The final statistics; after a finding, the last progress line ("#1234 ...").
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  [ -n "$executions" ] || executions=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -n 1)
  executions=${executions:-0}
  found=$(find "$findings" -type f | wc -l)
  printf '%-26s %14s %8s %9s\n' "$name" "$executions" "$(find "$work" -type f | wc -l)" "$found"
  total=$((total + executions))
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    failed=1
    echo "  $name failed (exit $status): see $log and $findings" >&2
  fi
done
printf '%-26s %14s\n' total "$total"
exit "$failed"
