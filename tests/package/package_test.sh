#!/usr/bin/env bash
# The Debian packages of dist/ as an installer gets them: lintian finds no error in either, the
# desktop entry, the AppStream metainfo and the systemd unit pass their validators, no program
# looks for libraries in a build tree; then, unpacked into a temporary root and run from there
# (no LD_LIBRARY_PATH, another working folder), the server answers a login and the client opens
# its window (the host test's window case, pointed at the unpacked program).
# package_test.sh DIST_DIR BUILD_DIR (the tree whose bin/host_tests runs the client).
set -euo pipefail
DIST=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
shopt -s nullglob
packages=("$DIST"/fiscadesk_*.deb "$DIST"/fiscadesk-server_*.deb)
if [ ${#packages[@]} -ne 2 ]; then
  echo "package_test: expected fiscadesk and fiscadesk-server in $DIST, found: ${packages[*]:-none}" >&2
  exit 1
fi

WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

passed=0
failed=0
# check NAME COMMAND...: runs the command, its output shown, and counts the outcome.
check() {
  local name=$1
  shift
  echo "== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $name" >&2
    failed=$((failed + 1))
  fi
}

ROOTFS=$WORK/root
for deb in "${packages[@]}"; do
  dpkg-deb -x "$deb" "$ROOTFS"
done

# Errors fail; warnings are shown.
lint() { lintian --fail-on error --display-level '>=warning' "${packages[@]}"; }

desktop_entry() {
  local entries=("$ROOTFS"/usr/share/applications/*.desktop)
  [ ${#entries[@]} -eq 1 ] && desktop-file-validate "${entries[0]}"
}

# The metainfo alone, then with the desktop entry and the icons it names.
metainfo() {
  local files=("$ROOTFS"/usr/share/metainfo/*.metainfo.xml)
  [ ${#files[@]} -eq 1 ] && appstreamcli validate --no-net "${files[0]}" \
    && appstreamcli validate-tree --no-net "$ROOTFS"
}

# The unit as packaged, but for its program's path, which is rebased onto the unpacked root
# (systemd-analyze checks that it is there); its man page is looked for there too.
unit() {
  local unit=$ROOTFS/lib/systemd/system/fiscadesk-server.service
  mkdir -p "$WORK/units"
  grep -q '^ExecStart=/usr/bin/fiscadesk-server ' "$unit" || return 1
  sed "s|^ExecStart=/usr/bin/|ExecStart=$ROOTFS/usr/bin/|" "$unit" >"$WORK/units/${unit##*/}"
  # Unknown keys and the like are only warnings to systemd-analyze: any message fails here.
  local messages
  if ! messages=$(MANPATH=$ROOTFS/usr/share/man systemd-analyze verify "$WORK/units/${unit##*/}" 2>&1) \
    || [ -n "$messages" ]; then
    echo "$messages"
    return 1
  fi
}

# No program or library carries a search path (RPATH/RUNPATH), to a build tree or elsewhere.
no_search_paths() {
  local file found=0
  while IFS= read -r -d '' file; do
    if readelf -d "$file" 2>/dev/null | grep -E 'R(UN)?PATH'; then
      echo "$file has a library search path" >&2
      found=1
    fi
  done < <(find "$ROOTFS" -type f -print0)
  return "$found"
}

# Runs a program of the unpacked root from the work folder, without LD_LIBRARY_PATH.
unpacked() { (cd "$WORK" && exec env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH "$@"); }

server_login() {
  local server=$ROOTFS/usr/bin/fiscadesk-server data=$WORK/data
  local password='mot de passe du paquet'
  unpacked "$server" add-company --name "Entreprise Paquet" --ifu 3209876543210 --data "$data" \
    || return 1
  printf '%s\n' "$password" | unpacked "$server" add-user --email paquet@fiscadesk.example \
    --full-name "Utilisateur Paquet" --company 3209876543210 --data "$data" || return 1
  (cd "$WORK" && exec env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH "$server" --port 0 --data "$data" \
    >"$WORK/server.out" 2>"$WORK/server.log") &
  SERVER_PID=$!
  local _
  for _ in $(seq 1 150); do
    grep -q '^Listening on ' "$WORK/server.out" && break
    kill -0 "$SERVER_PID" 2>/dev/null || break
    sleep 0.1
  done
  local url
  url=$(sed -n 's/^Listening on //p' "$WORK/server.out")
  if [ -z "$url" ]; then
    echo "the unpacked server did not start:" >&2
    cat "$WORK/server.log" >&2
    return 1
  fi
  local answer
  answer=$(curl -sS --max-time 20 -w '\n%{http_code}' -H 'Content-Type: application/json' \
    --data "{\"email\": \"paquet@fiscadesk.example\", \"password\": \"$password\"}" \
    "$url/api/v1/login") || return 1
  echo "$answer"
  [ "$(tail -n 1 <<<"$answer")" = 200 ] && grep -q '"token"' <<<"$answer" \
    && grep -q '"Entreprise Paquet"' <<<"$answer"
}

client_window() {
  unpacked FISCADESK_HOST="$ROOTFS/usr/bin/fiscadesk" "$BUILD/bin/host_tests" \
    --gtest_filter=Host.OpensTheWindowAt1280By720AndExitsWithZeroWhenItIsClosed
}

check "lintian" lint
check "desktop entry" desktop_entry
check "AppStream metainfo" metainfo
check "systemd unit" unit
check "no library search paths" no_search_paths
check "unpacked server answers a login" server_login
check "unpacked client opens its window" client_window

echo "Packages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
