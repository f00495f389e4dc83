#!/usr/bin/env bash
# The console's native window on the platform, under Wine, run by
# tests/with_display.sh (an X server and a fresh Wine prefix of its own):
#   with_display.sh console_window_wine_test.sh BIN_DIR SOURCE_DIR ARTIFACT_DIR [DPI]
# registers the reference server, asks the headless mode what the
# clicks of the probe give, then starts vostelcl.exe with its window and runs
# window_probe.exe against it. The probe closes the window; the console must
# then end with status 0. DPI is the resolution the prefix's screen is set
# to (96, Wine's own, when not given). The probe's screenshot of the form
# (window-DPI.bmp) and the console's output stay in ARTIFACT_DIR.
set -uo pipefail
: "${WINEPREFIX:?the test sets WINEPREFIX}"
: "${DISPLAY:?run under tests/with_display.sh}"
export WINEDEBUG=${WINEDEBUG:--all}
bin=${1:?folder of the built programs}
source_dir=${2:?source folder}
artifacts=${3:?folder for the screenshot}
dpi=${4:-96}
: "$source_dir"  # not read: the layout the probe checks is built into it

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
console_pid=
probe_pid=
cleanup() {
  [[ -n $probe_pid ]] && kill "$probe_pid" 2>/dev/null
  [[ -n $console_pid ]] && kill "$console_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Bounded wait for a process to end: 0 when it ended.
wait_gone() {
  local pid=$1 tenths=$2
  for ((i = 0; i < tenths; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

mkdir -p "$artifacts"
if [[ $dpi != 96 ]]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null ||
    { echo "cannot set the screen to $dpi DPI"; exit 1; }
fi
wine regsvr32 /s "$(winepath -w "$bin/VostelServer.dll")" || fail "regsvr32 failed"

# What the headless mode shows for the probe's clicks: the window must show
# the same lists and the same error text.
cat > "$WINEPREFIX/drive_c/window.vscript" <<'SCRIPT'
click GetFirme
list LFirme
click SetNumeFirma
select LFirme #0
click GetLuni
list LLuni
SCRIPT
headless=$artifacts/window-$dpi-headless.txt
(cd "$WINEPREFIX/drive_c" && wine "$bin/vostelcl.exe" --headless --script 'C:\window.vscript' 2>&1) | tr -d '\r' > "$headless"
rc=${PIPESTATUS[0]}
[[ $rc == 0 ]] || fail "the headless run exited $rc"
grep -q '^error: ' "$headless" || fail "the headless run showed no error box for SetNumeFirma"

# The window, and the probe against it. The picture of the form comes from
# the X server itself: when the probe asks (dumps/form-ready), the screen is
# dumped with xwd for the probe to cut the form out of, since a Windows
# program under Wine does not see other programs' windows as X shows them.
screenshot=$artifacts/window-$dpi.bmp
rm -f "$screenshot"
mkdir -p "$work/dumps"
(cd "$WINEPREFIX/drive_c" && exec wine "$bin/vostelcl.exe") > "$artifacts/window-$dpi-console.log" 2>&1 &
console_pid=$!
wine "$bin/window_probe.exe" --dpi "$dpi" --headless-output "$(winepath -w "$headless")" \
  --screen-dumps "$(winepath -w "$work/dumps")" "$(winepath -w "$screenshot")" > "$work/probe.out" 2>&1 &
probe_pid=$!
# The probe's own waits are bounded; so is this one (300 s).
for ((i = 0; i < 3000; i++)); do
  kill -0 "$probe_pid" 2>/dev/null || break
  if [[ -f $work/dumps/form-ready ]]; then
    rm -f "$work/dumps/form-ready"
    xwd -root -silent -display "$DISPLAY" -out "$work/dumps/screen.part" &&
      mv "$work/dumps/screen.part" "$work/dumps/screen.xwd"
  fi
  sleep 0.1
done
if kill -0 "$probe_pid" 2>/dev/null; then
  kill "$probe_pid"
  fail "window_probe still ran after 300 s"
fi
wait "$probe_pid"
probe_rc=$?
probe_pid=
tr -d '\r' < "$work/probe.out"
[[ $probe_rc == 0 ]] || fail "window_probe exited $probe_rc"
[[ -s $screenshot ]] && echo "screenshot: $screenshot"

# The probe closed the form: the console ends, with status 0.
if wait_gone "$console_pid" 600; then
  wait "$console_pid"
  rc=$?
  console_pid=
  [[ $rc == 0 ]] || fail "vostelcl.exe exited $rc after WM_CLOSE"
else
  fail "vostelcl.exe still runs 60 s after the probe closed its window"
fi
if [[ $failures -gt 0 && -s $artifacts/window-$dpi-console.log ]]; then
  echo "--- vostelcl.exe said:"; tr -d '\r' < "$artifacts/window-$dpi-console.log" | head -20
fi

echo "$failures failures"
exit $((failures > 0))
