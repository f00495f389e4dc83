#!/usr/bin/env bash
# The console on the platform, end to end under Wine, in a prefix of its own
# (WINEPREFIX, set by the test):
#   console_wine_test.sh inproc|local BIN_DIR SOURCE_DIR
# registers the reference server (VostelServer.dll with regsvr32, or
# VostelServer.exe as local server), puts the shipped sample documents on
# drives C: and E: of the prefix, runs the demo script headless and compares
# the panel texts with what the Linux build prints for the same store
# (scripts/demo.expected), then runs a list query.
set -uo pipefail
: "${WINEPREFIX:?the test sets WINEPREFIX}"
export WINEDEBUG=${WINEDEBUG:--all}
mode=${1:?inproc or local}
bin=${2:?folder of the built programs}
source_dir=${3:?source folder}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A fresh prefix for every run: the server's store and the console's
# settings start empty, so the demo meets the same store as on Linux.
wineserver -k 2>/dev/null
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || { echo "wineboot failed"; exit 1; }
# Until the new prefix has settled, the service that starts local servers
# does not start ("Failed to start RpcSs service"): wait for it.
wineserver -w

# The sample documents on the prefix's C: and on an E: of its own.
cp "$source_dir"/samples/*.txt "$source_dir"/samples/*.TXT "$WINEPREFIX/drive_c/" 2>/dev/null
mkdir -p "$WINEPREFIX/drive_e"
cp "$source_dir"/samples/*.txt "$source_dir"/samples/*.TXT "$WINEPREFIX/drive_e/" 2>/dev/null
ln -sfn ../drive_e "$WINEPREFIX/dosdevices/e:"

case $mode in
  inproc) wine regsvr32 /s "$(winepath -w "$bin/VostelServer.dll")" || fail "regsvr32 failed" ;;
  local) wine "$bin/VostelServer.exe" /RegServer || fail "/RegServer failed" ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac

# The demo, from a copy on C: so that its relative paths mean nothing else.
cp "$source_dir/scripts/demo.vscript" "$WINEPREFIX/drive_c/demo.vscript"
out=$(cd "$WINEPREFIX/drive_c" && wine "$bin/vostelcl.exe" --headless --script 'C:\demo.vscript' 2>&1 | tr -d '\r')
rc=$?
[[ $rc == 0 ]] || fail "the demo exited $rc"
if ! diff <(echo "$out") "$source_dir/scripts/demo.expected"; then
  fail "the panel texts differ from the Linux build's (above: < here, > Linux)"
fi
[[ -f "$WINEPREFIX/drive_c/vostelcl.txt" ]] || fail "SAVETOFILE wrote no C:\\vostelcl.txt"

# A list query: the partners of the first company.
cat > "$WINEPREFIX/drive_c/partners.vscript" <<'SCRIPT'
click GetFirme
select LFirme #0
click SetNumeFirma
click GetParteneri
panel
SCRIPT
out=$(wine "$bin/vostelcl.exe" --headless --script 'C:\partners.vscript' 2>&1 | tr -d '\r')
rc=$?
echo "$out" | head -3
[[ $rc == 0 ]] || fail "the list query exited $rc"
grep -q '^panel 6$' <<< "$out" || fail "the list query did not show the six partners of the sample store"
grep -q ';Constructii Banat SRL;' <<< "$out" || fail "the partners' list lacks Constructii Banat SRL"

wineserver -k 2>/dev/null
echo "$failures failures"
exit $((failures > 0))
