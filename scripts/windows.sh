#!/usr/bin/env bash
# Builds the platform variant with mingw-w64 into build-windows (or $1) and
# runs its tests under Wine, in a Wine prefix inside that build folder.
# The packages come from scripts/setup.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build-windows}
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
# One Wine server for the whole run, in the build's own prefix.
export WINEPREFIX="$build_dir/wine-prefix" WINEDEBUG=-all
ctest --test-dir "$build_dir" --output-on-failure
wineserver -k 2>/dev/null || true
