#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Non-zero exit on any failure.
#   VOSTEL_SANITIZE=1 ./test.sh   builds and tests under ASan and UBSan instead.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${VOSTEL_SANITIZE:-0}" = 1 ]; then
  build=build-asan; opts=(-DVOSTEL_SANITIZE=ON -DVOSTEL_BUILD_BENCH=OFF)
else
  build=build; opts=()
fi
./scripts/setup.sh "$build" "${opts[@]}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300
# The fuzz targets, each for a few seconds over its seeds and regression inputs.
./scripts/fuzz.sh smoke
# The platform variant, cross-built, its tests under Wine (not under the sanitizers).
if [ "${VOSTEL_SANITIZE:-0}" != 1 ]; then
  ./scripts/windows.sh
fi
