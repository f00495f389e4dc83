#!/usr/bin/env bash
# The platform's setup program under Wine, in a fresh prefix of its own
# (WINEPREFIX, set by the test):
#   installer_wine_test.sh SETUP_EXE ZIP
# installs silently without and with the reference server, checks the
# files, the start-menu shortcut, the uninstall entry and the server's
# registration, and that the uninstaller takes back all of it; then installs
# beside another program's registration of the class, which must be
# reported (exit code) and left alone unless the setup program is told to
# replace it. Finally the ZIP must hold the console.
set -uo pipefail
: "${WINEPREFIX:?the test sets WINEPREFIX}"
export WINEDEBUG=${WINEDEBUG:--all}
setup=${1:?setup program}
zip=${2:?ZIP}

clsid='{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VostelCl'
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VostelCl.lnk"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A value of a registry key (the default value without NAME), or nothing.
reg_value() {
  local key=$1 name=${2:-}
  local select=(/ve) label='(Default)'
  if [[ -n $name ]]; then select=(/v "$name"); label=$name; fi
  wine reg query "$key" "${select[@]}" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$label *REG_[A-Z_]* *//p"
}
key_exists() { wine reg query "$1" >/dev/null 2>&1; }
unix_path() { echo "$WINEPREFIX/drive_c/${1#C:\\}" | tr '\\' '/'; }

# Runs the setup program silently with ARGS; the exit code is returned.
run_setup() {
  wine "$setup" /S "$@"
  local rc=$?
  wineserver -w
  return $rc
}
# Runs the uninstaller of the folder (Windows path) silently and waits for
# it (_?= keeps it from copying itself away and returning at once).
run_uninstaller() {
  local dir=$1
  wine "$(unix_path "$dir")/Uninstall.exe" /S "_?=$dir" || fail "the uninstaller of $dir exited $?"
  wineserver -w
  # Run in place, the uninstaller cannot delete itself.
  rm -f "$(unix_path "$dir")/Uninstall.exe"
  rmdir "$(unix_path "$dir")" 2>/dev/null
}

expect_installed() {
  local dir=$1 with_server=$2 folder
  folder=$(unix_path "$dir")
  for f in vostelcl.exe Uninstall.exe docs/windows.md; do
    [[ -f $folder/$f ]] || fail "$dir has no $f"
  done
  ls "$folder"/samples/* >/dev/null 2>&1 || fail "$dir has no samples"
  for f in VostelServer.dll VostelServer.exe; do
    if [[ $with_server == yes ]]; then
      [[ -f $folder/$f ]] || fail "$dir has no $f"
    else
      [[ ! -e $folder/$f ]] || fail "$f installed although the server was not chosen"
    fi
  done
  [[ -f $shortcut ]] || fail "no start-menu shortcut"
  [[ $(reg_value "$uninstall_key" DisplayName) == VostelCl ]] || fail "no uninstall entry"
  [[ $(reg_value "$uninstall_key" InstallLocation) == "$dir" ]] || fail "the uninstall entry names another folder"
  [[ $(reg_value "$uninstall_key" QuietUninstallString) == "\"$dir\\Uninstall.exe\" /S" ]] ||
    fail "the uninstall entry has no silent uninstall command"
}

expect_removed() {
  local dir=$1
  [[ ! -e $(unix_path "$dir") ]] || { fail "$dir is left behind:"; find "$(unix_path "$dir")"; }
  [[ ! -e $shortcut ]] || fail "the start-menu shortcut is left behind"
  ! key_exists "$uninstall_key" || fail "the uninstall entry is left behind"
}

# A fresh prefix, settled before use (see src/console/program/console_wine_test.sh).
wineserver -k 2>/dev/null
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || { echo "wineboot failed"; exit 1; }
wineserver -w

# 1. The console alone, in the default folder (64-bit Program Files).
default_dir='C:\Program Files\VostelCl'
run_setup || fail "the setup program exited $?"
expect_installed "$default_dir" no
! key_exists "HKCR\\CLSID\\$clsid" || fail "the server is registered although it was not chosen"
run_uninstaller "$default_dir"
expect_removed "$default_dir"

# 2. With the reference server, again in the default folder, whose path has
# a space (which the registration commands must quote).
dir=$default_dir
run_setup /WITHSERVER || fail "the setup program with the server exited $?"
expect_installed "$dir" yes
[[ $(reg_value "HKCR\\CLSID\\$clsid\\InprocServer32") == "$dir\\VostelServer.dll" ]] ||
  fail "the in-process server is not registered from $dir"
[[ $(reg_value "HKCR\\CLSID\\$clsid\\LocalServer32") == "\"$dir\\VostelServer.exe\"" ]] ||
  fail "the local server is not registered from $dir"
[[ $(reg_value 'HKCR\VostelServer.VostelObject\CLSID') == "$clsid" ]] || fail "the ProgID is not registered"
run_uninstaller "$dir"
expect_removed "$dir"
! key_exists "HKCR\\CLSID\\$clsid" || fail "the class is still registered after uninstalling"
! key_exists 'HKCR\VostelServer.VostelObject' || fail "the ProgID is still registered after uninstalling"

# 3. Beside another program's registration of the class: the files are
# installed, the registration refused and reported by the exit code, the
# other program's entry untouched, also by the uninstaller.
# A folder of its own (/D=; Wine would quote a path with spaces, which the
# setup program does not take).
dir='C:\Vostel\Test'
other='C:\Program Files\Other Vendor\VostelServer.dll'
wine reg add "HKCR\\CLSID\\$clsid\\InprocServer32" /ve /d "$other" /f >/dev/null || fail "cannot plant the other program"
run_setup /WITHSERVER "/D=$dir"
rc=$?
[[ $rc != 0 ]] || fail "the setup program reported success beside another program's registration"
expect_installed "$dir" yes
[[ $(reg_value "HKCR\\CLSID\\$clsid\\InprocServer32") == "$other" ]] || fail "the other program's registration changed"
! key_exists "HKCR\\CLSID\\$clsid\\LocalServer32" || fail "the local server was registered beside the other program"
run_uninstaller "$dir"
expect_removed "$dir"
[[ $(reg_value "HKCR\\CLSID\\$clsid\\InprocServer32") == "$other" ]] ||
  fail "the uninstaller removed the other program's registration"

# Told to, it replaces the other program's registration; uninstalled, the
# class is gone (the other program registers itself again when repaired).
run_setup /WITHSERVER /FORCESERVER "/D=$dir" || fail "the setup program told to replace exited $?"
[[ $(reg_value "HKCR\\CLSID\\$clsid\\InprocServer32") == "$dir\\VostelServer.dll" ]] ||
  fail "/FORCESERVER did not replace the other program's registration"
[[ $(reg_value "HKCR\\CLSID\\$clsid\\LocalServer32") == "\"$dir\\VostelServer.exe\"" ]] ||
  fail "/FORCESERVER did not register the local server"
run_uninstaller "$dir"
expect_removed "$dir"
! key_exists "HKCR\\CLSID\\$clsid" || fail "the class is still registered after uninstalling the forced registration"

# 4. The ZIP holds the same programs.
listing=$(cmake -E tar tf "$zip") || fail "cannot list $zip"
for f in vostelcl.exe VostelServer.dll VostelServer.exe docs/windows.md; do
  grep -q "/$f\$" <<< "$listing" || fail "$zip has no $f"
done

wineserver -k 2>/dev/null
if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "the setup program installs, registers and uninstalls as expected"
