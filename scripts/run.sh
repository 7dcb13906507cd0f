#!/usr/bin/env bash
# Installs what is missing, builds, starts the local invoicing server on 127.0.0.1:8005 with a
# demo account, and opens fiscadesk. Choose "Local" on the login screen and log in with the
# demo account printed below. Closing the window stops the server again.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/deps.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "fiscadesk needs a graphical display, and none is set (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "Run this from a desktop session, or under a virtual display: xvfb-run -a scripts/run.sh" >&2
  exit 2
fi

install_missing "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
BUILD=${FISCADESK_BUILD_DIR:-$ROOT/build}
cmake -S "$ROOT" -B "$BUILD" -DFISCADESK_BUILD_CLIENT=ON -DFISCADESK_BUILD_SERVER=ON
cmake --build "$BUILD" --parallel "$(nproc)" --target fiscadesk fiscadesk-server

SERVER_LOG=$(mktemp)
SERVER_OUT=$(mktemp)
"$BUILD/bin/fiscadesk-server" --demo >"$SERVER_OUT" 2>"$SERVER_LOG" &
SERVER_PID=$!
APP_PID=
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  kill "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
  rm -f "$SERVER_OUT" "$SERVER_LOG"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for _ in $(seq 1 150); do
  grep -q '^Listening on ' "$SERVER_OUT" && break
  if ! kill -0 "$SERVER_PID" 2>/dev/null; then
    echo "The local invoicing server did not start:" >&2
    cat "$SERVER_LOG" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^Listening on ' "$SERVER_OUT"; then
  echo "The local invoicing server did not answer in time:" >&2
  cat "$SERVER_LOG" >&2
  exit 1
fi

echo "Local invoicing server: $(sed -n 's/^Listening on //p' "$SERVER_OUT")"
# The server prints the demo account at every start (its password is kept in the data folder).
grep '^Demo ' "$SERVER_OUT"
echo "On the login screen choose \"Local\", then log in."

# In the background, so that an interrupt stops the window and the server alike.
"$BUILD/bin/fiscadesk" &
APP_PID=$!
wait "$APP_PID"
