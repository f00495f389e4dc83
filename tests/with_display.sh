#!/usr/bin/env bash
# Runs a command on a virtual X server of its own:
#   with_display.sh COMMAND [ARGS...]
# Under Wine (WINEPREFIX set), the prefix is made afresh for every run and
# given the platform's own fonts.
# Xvfb picks a free display number itself (-displayfd), so that parallel runs
# and a desktop session on the same machine never clash; DISPLAY is set for
# the command, and the server is stopped on every way out. Under Wine (when
# WINEPREFIX is set) the prefix's Wine server is stopped too, since its
# processes hold the display that goes away.
set -uo pipefail
workdir=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [[ -n ${WINEPREFIX:-} ]]; then wineserver -k 2>/dev/null; fi
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [[ -n ${WINEPREFIX:-} ]]; then
  wineserver -k 2>/dev/null
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || { echo "with_display.sh: wineboot failed" >&2; exit 1; }
  # Until the new prefix has settled, the service that starts local servers
  # does not start.
  wineserver -w
  # Debian's Wine looks for the fonts of package fonts-wine (among them
  # "MS Sans Serif") only in the prefix's Fonts folder.
  fonts=$WINEPREFIX/drive_c/windows/Fonts
  mkdir -p "$fonts"
  for font in /usr/share/wine/fonts/*; do
    [[ -e $fonts/${font##*/} ]] || ln -s "$font" "$fonts/"
  done
fi

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$workdir/display" \
  >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do
  [[ -s $workdir/display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ ! -s $workdir/display ]]; then
  echo "with_display.sh: Xvfb did not start:" >&2
  cat "$workdir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$(head -n1 "$workdir/display")
"$@"
