#!/bin/sh
# Runs a Windows program of the tests under Wine, in the build tree's own Wine prefix
# ($FISCADESK_WINEPREFIX), on the X display of $DISPLAY. "--dpi N" first sets the DPI of the
# screen (the user's "LogPixels" setting), which the next program started sees.
set -eu
if [ -z "${DISPLAY:-}" ]; then
  echo "run_under_wine.sh: no X display; run the tests under xvfb-run" >&2
  exit 2
fi
export WINEPREFIX="$FISCADESK_WINEPREFIX" WINEDEBUG=-all
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine64
if [ "${1:-}" = "--dpi" ]; then
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$2" /f >/dev/null
  shift 2
fi
exec "$wine" "$@"
