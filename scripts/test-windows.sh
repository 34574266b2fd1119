#!/usr/bin/env bash
# Cross-builds Velmora for 64-bit Windows with MinGW-w64 (velmora.dll, its import library,
# the test programs) and runs the test suite under Wine.
#   scripts/test-windows.sh               build in build-windows/, run the suite under Wine
#   scripts/test-windows.sh --build-only  build only
# Installs the Debian/Ubuntu packages it needs (through sudo when not root), or stops with
# one line naming them. Any compiler warning fails the build.
#
# Under Wine the suite runs in a temporary Wine prefix (WINEDEBUG=-all, one wineboot). The
# Win32 serial path is tested through Wine's COM mapping: tests/win32/host/wine_serial_peer,
# built here for the host, plays readers on pseudo-terminals and links
# $WINEPREFIX/dosdevices/com20..22 to them. What cannot run under Wine, and why, is listed
# in tests/win32/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."

run=yes
case "${1:-}" in
  "") ;;
  --build-only) run=no ;;
  -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
  *) echo "usage: scripts/test-windows.sh [--build-only]" >&2; exit 2 ;;
esac

scripts/install-deps.sh windows

jobs=$(nproc 2>/dev/null || echo 2)
dir=build-windows
cmake -S . -B "$dir" -G Ninja -DVELMORA_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
cmake --build "$dir" -j "$jobs"
echo "velmora: built $dir/velmora.dll, $dir/libvelmora.dll.a and $dir/velmora.def" >&2
[ "$run" = yes ] || exit 0

# The serial peer is a host program.
c++ -std=c++20 -O1 -Wall -Wextra -Werror -pthread -I. tests/win32/host/wine_serial_peer.cpp \
  codecs/frame/crc.cpp -o "$dir/wine_serial_peer"

prefix=$(mktemp -d "${TMPDIR:-/tmp}/velmora-wine.XXXXXX")
peer_pid=
cleanup() {
  if [ -n "$peer_pid" ]; then kill "$peer_pid" 2>/dev/null || true; wait "$peer_pid" 2>/dev/null || true; fi
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1
wineserver -w

ready="$prefix/serial-peer.ready"
"$dir/wine_serial_peer" "$prefix/dosdevices" "$ready" 20=reader 21=split 22=silent &
peer_pid=$!
for _ in $(seq 100); do [ -s "$ready" ] && break; sleep 0.05; done
[ -s "$ready" ] || { echo "velmora: the serial peer did not start" >&2; exit 1; }
VELMORA_WINE_SERIAL=$(cat "$ready")
export VELMORA_WINE_SERIAL

ctest --test-dir "$dir" --output-on-failure -j "$jobs"
