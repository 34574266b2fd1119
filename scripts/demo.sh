#!/usr/bin/env bash
# Builds Velmora and runs `velmora demo`: the library against the simulated reader, opened
# through the real serial path on a pseudo-terminal, with no hardware.
#   scripts/demo.sh
# Installs the Debian/Ubuntu packages it needs (through sudo when not root), or stops with
# one line naming them. The exit status is the demo's: 0 when every step gave the expected
# result.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  "") ;;
  -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
  *) echo "usage: scripts/demo.sh" >&2; exit 2 ;;
esac

scripts/install-deps.sh build

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target velmora_tool velmora-sim
echo
exec build/tools/velmora demo
