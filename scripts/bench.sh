#!/usr/bin/env bash
# Builds the benchmarks if needed, runs every one of them with its default settings, then prints
# one table: benchmark, figure, value, target, met or not. Exits non-zero when a target is not
# met. Figures on a shared machine are noisy: read them, do not gate tests on them (test.sh does
# not call this). bench.sh BENCH... runs only those (e.g. bench.sh server_reads).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/deps.sh"
install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

BUILD=${FISCADESK_BUILD_DIR:-$ROOT/build}
BENCHES=(server_reads server_submissions server_slow_connections server_reports server_backup
  server_tls_login client_directory invoice_history invoice_form invoice_pdf startup)
[ $# -gt 0 ] && BENCHES=("$@")
cmake -S "$ROOT" -B "$BUILD" -DFISCADESK_BUILD_CLIENT=ON -DFISCADESK_BUILD_SERVER=ON \
  -DFISCADESK_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)" --target "${BENCHES[@]/#/bench_}" \
  private_postgres_cluster >&2

OUTPUT=$(mktemp -d)
CLUSTER=$OUTPUT/postgres
cleanup() {
  [ -d "$CLUSTER" ] && "$BUILD/bin/private_postgres_cluster" stop "$CLUSTER"
  rm -rf "$OUTPUT"
}
trap cleanup EXIT
failed=0
# The benchmarks that run on PostgreSQL too.
declare -A ON_POSTGRES=([server_reads]=1 [server_submissions]=1)
for bench in "${BENCHES[@]}"; do
  echo "== bench_$bench" >&2
  # The client's benchmarks draw offscreen; bench_startup starts its own virtual display.
  platform=(env QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}")
  [ "$bench" = startup ] && platform=(env -u QT_QPA_PLATFORM)
  if ! "${platform[@]}" "$BUILD/bin/bench_$bench" | tee "$OUTPUT/$bench.log" >&2; then
    echo "bench_$bench failed" >&2
    failed=1
  fi
  [ -n "${ON_POSTGRES[$bench]:-}" ] || continue
  # Started once, at the first benchmark that needs it; the output folder is not /tmp itself,
  # which the cluster's account must cross.
  if [ ! -d "$CLUSTER" ]; then
    chmod 755 "$OUTPUT"
    "$BUILD/bin/private_postgres_cluster" start "$CLUSTER" durable
  fi
  for processes in 1 2; do
    echo "== bench_$bench on PostgreSQL, $processes process(es)" >&2
    url=$("$BUILD/bin/private_postgres_cluster" database "$CLUSTER")
    if ! "$BUILD/bin/bench_$bench" --database "$url" --processes "$processes" \
        | tee -a "$OUTPUT/$bench.log" >&2; then
      echo "bench_$bench on PostgreSQL ($processes process(es)) failed" >&2
      failed=1
    fi
  done
done

echo
printf '%-24s %-76s %14s %14s  %s\n' benchmark figure value target result
for bench in "${BENCHES[@]}"; do
  grep -h '^RESULT' "$OUTPUT/$bench.log" 2>/dev/null \
    | while IFS=$'\t' read -r _ figure value target result; do
        printf '%-24s %-76s %14s %14s  %s\n' "$bench" "$figure" "$value" "$target" "$result"
      done
done
if grep -qh $'\tNOT MET$' "$OUTPUT"/*.log 2>/dev/null; then
  failed=1
fi
exit "$failed"
