#!/usr/bin/env bash
# The fuzz targets of fuzz/ (docs/fuzzing.md), in a clang build of their own
# (build-fuzz) that leaves the main build alone.
#   fuzz.sh build                     configures and builds every target
#   fuzz.sh smoke                     builds, then runs each for a few seconds (as ./test.sh does)
#   fuzz.sh run TARGET SECONDS [ARGS] builds, then runs TARGET for SECONDS on a corpus in
#                                     build-fuzz/fuzz/work/TARGET, seeded from fuzz/corpus/TARGET
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

configure_and_build() {
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    "-DCMAKE_C_FLAGS=-O1 -gline-tables-only" "-DCMAKE_CXX_FLAGS=-O1 -gline-tables-only" \
    -DVOSTEL_BUILD_FUZZ=ON -DVOSTEL_BUILD_TESTS=OFF -DVOSTEL_BUILD_BENCH=OFF -DVOSTEL_WITH_QT=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target vostel_fuzzers
}

case "${1:-}" in
  build)
    configure_and_build
    ;;
  smoke)
    configure_and_build
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 120
    ;;
  run)
    target=${2:?target name}
    seconds=${3:?seconds}
    shift 3
    configure_and_build
    work=$build/fuzz/work/$target
    mkdir -p "$work" "$build/fuzz/artifacts"
    "$build/bin/$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz/artifacts/$target-" "$@" "$work" "$root/fuzz/corpus/$target"
    ;;
  *)
    sed -n '2,8p' "$0" >&2
    exit 2
    ;;
esac
