#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: installs the Debian packages that are
# missing (quietly when everything is there), then configures and builds.
#   setup.sh BUILD_DIR [extra cmake options...]
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libcapnp-dev capnproto libssl-dev openssl nlohmann-json3-dev
  qt6-base-dev fonts-dejavu-core
  # The window's stand-in for the form's font "MS Sans Serif" (chosen by its
  # widths, so that every caption fits its button).
  fonts-roboto-unhinted
  # The window tests on a virtual X server and the clicks they make.
  xvfb libxtst-dev libxfixes-dev
  # Unicode case folding of file names.
  libicu-dev
  # The fuzz targets (libFuzzer ships with clang's runtime).
  clang-14 libclang-rt-14-dev
  # The platform build (scripts/windows.sh): the cross compiler with posix
  # threads, widl for the type library, Wine to run the tests, and Wine's IDL
  # files and 64-bit libraries (stdole2.tlb); GoogleTest built from source.
  mingw-w64 g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 libwine-dev googletest
  # The platform's own fonts under Wine ("MS Sans Serif" of the native window,
  # and the glyphs of its scroll bars).
  fonts-wine
  # The platform's setup program (cpack's NSIS generator).
  nsis
  # xwd: the platform window's test takes its screenshot from the X server.
  x11-apps
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# npm fetches the pinned SQLite amalgamation for the platform build
# (scripts/fetch-sqlite.sh); a Node.js that brings its own npm is kept.
if ! command -v npm >/dev/null; then missing+=(npm); fi
if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build_dir=$1; shift
cmake -S "$(dirname "$0")/.." -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
