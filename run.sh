#!/usr/bin/env bash
# Installs what is missing, builds, registers the reference server for this
# user, and starts the console: the window when there is a display, else a
# short headless demo against the reference server.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh build
bin=build/bin

if [ -x "$bin/vostel-regsvr" ] && [ -f build/lib/libVostelServer.so ]; then
  "$bin/vostel-regsvr" build/lib/libVostelServer.so
fi

if [ ! -x "$bin/vostelcl" ]; then
  echo "The console is not built yet; the build above produced: $(ls "$bin" 2>/dev/null | tr '\n' ' ')"
  exit 0
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/vostelcl" "$@"
fi
echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running the headless demo instead."
exec "$bin/vostelcl" --headless --script scripts/demo.vscript "$@"
