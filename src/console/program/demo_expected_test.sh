#!/usr/bin/env bash
# The demo script's panel texts on Linux, against a fresh reference server
# registered for a user of its own, are those in scripts/demo.expected: the
# texts the platform build must print too (console_wine_test.sh).
#   demo_expected_test.sh BIN_DIR LIB_DIR SOURCE_DIR
set -uo pipefail
bin=${1:?} lib=${2:?} source_dir=${3:?}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
"$bin/vostel-regsvr" "$lib/libVostelServer.so" >/dev/null || exit 1
cd "$home" && "$bin/vostelcl" --headless --script "$source_dir/scripts/demo.vscript" > demo.out 2>&1 || {
  cat demo.out
  exit 1
}
diff demo.out "$source_dir/scripts/demo.expected"
