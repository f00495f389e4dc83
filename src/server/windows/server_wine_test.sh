#!/usr/bin/env bash
# The reference server's registration and scripting under Wine, run by CTest
# in the server tests' prefix (WINEPREFIX, set by the test):
#   server_wine_test.sh regsvr32 DLL        regsvr32 registers the DLL
#   server_wine_test.sh regserver EXE       the EXE registers itself as local server
#   server_wine_test.sh script FILE.vbs     cscript runs a script that counts its failures
#   server_wine_test.sh refuse DLL EXE      neither replaces another program's class
set -uo pipefail
: "${WINEPREFIX:?the test sets WINEPREFIX}"
export WINEDEBUG=${WINEDEBUG:--all}

windows_path() { winepath -w "$1" 2>/dev/null; }
clsid='{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}'
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The default value of a key under HKEY_CLASSES_ROOT, or nothing.
registered() {
  wine reg query "HKCR\\$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p'
}

case ${1:?mode} in
  regsvr32)
    dll=$(windows_path "$2")
    wine regsvr32 /s "$dll" || fail "regsvr32 $dll exited $?"
    [[ $(registered "CLSID\\$clsid\\InprocServer32") == "$dll" ]] || fail "InprocServer32 does not name $dll"
    [[ $(registered "Interface\\{5A107267-CB15-40BD-B967-7E6C714B96BA}\\ProxyStubClsid32") == \
       "{00020424-0000-0000-C000-000000000046}" ]] || fail "the interface is not marshalled by the type library"
    [[ $(registered "VostelServer.VostelObject\\CLSID") == "$clsid" ]] || fail "the ProgID does not name the class"
    ;;
  regserver)
    exe=$(windows_path "$2")
    wine "$2" /RegServer || fail "/RegServer exited $?"
    [[ $(registered "CLSID\\$clsid\\LocalServer32") == "\"$exe\"" ]] || fail "LocalServer32 does not name $exe"
    ;;
  script)
    # cscript shows no run-time error and exits 0 by itself: the script
    # counts its own failures and quits with their number.
    out=$(wine cscript //nologo "$(windows_path "$2")" 2>&1 | tr -d '\r')
    rc=$?
    echo "$out"
    [[ $rc == 0 ]] || fail "the script counted failures (exit $rc)"
    grep -q '^0 failures$' <<< "$out" || fail "the script did not run to its end"
    ;;
  refuse)
    dll=$(windows_path "$2")
    exe_unix=$3
    other='C:\Program Files\Other Vendor\VostelServer.dll'
    # Another program's registration of the class, as the real server would leave it.
    wine reg delete "HKCR\\CLSID\\$clsid" /f >/dev/null 2>&1
    wine reg add "HKCR\\CLSID\\$clsid\\InprocServer32" /ve /d "$other" /f >/dev/null || fail "cannot plant the other program"
    out=$(wine regsvr32 /s "$dll" 2>&1 | tr -d '\r')
    rc=$?
    echo "$out"
    [[ $rc != 0 ]] || fail "regsvr32 reported success beside the other program's class"
    grep -qF "$other" <<< "$out" || fail "regsvr32's refusal does not name $other"
    out=$(wine "$exe_unix" /RegServer 2>&1 | tr -d '\r')
    rc=$?
    echo "$out"
    [[ $rc != 0 ]] || fail "/RegServer reported success beside the other program's class"
    grep -qF "$other" <<< "$out" || fail "/RegServer's refusal does not name $other"
    [[ $(registered "CLSID\\$clsid\\InprocServer32") == "$other" ]] || fail "the other program's entry changed"
    [[ -z $(registered "CLSID\\$clsid\\LocalServer32") ]] || fail "/RegServer wrote LocalServer32 beside another program"
    # Unregistering ours leaves theirs.
    wine regsvr32 /s /u "$dll" >/dev/null 2>&1
    [[ $(registered "CLSID\\$clsid\\InprocServer32") == "$other" ]] || fail "unregistering removed the other program's entry"
    # Forced, it replaces the entry.
    VOSTEL_REGISTER_FORCE=1 wine regsvr32 /s "$dll" || fail "a forced registration failed"
    [[ $(registered "CLSID\\$clsid\\InprocServer32") == "$dll" ]] || fail "a forced registration did not replace the entry"
    wine regsvr32 /s /u "$dll" >/dev/null 2>&1
    wine "$exe_unix" /UnregServer >/dev/null 2>&1
    [[ -z $(registered "CLSID\\$clsid") ]] || fail "unregistering both left the class behind"
    ;;
  *)
    echo "unknown mode $1" >&2
    exit 2
    ;;
esac
exit $((failures > 0))
