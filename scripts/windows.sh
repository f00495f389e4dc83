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
# Every test names its own Wine prefix inside the build folder; the Wine
# servers they leave behind are stopped at the end.
ctest --test-dir "$build_dir" --output-on-failure
for prefix in "$build_dir"/wine-*/; do
  WINEPREFIX=${prefix%/} wineserver -k 2>/dev/null || true
done
