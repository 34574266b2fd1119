#!/usr/bin/env bash
# Builds Velmora and runs its tests.
#   scripts/test.sh             release build with debug info, in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer, in build-sanitize/
#   --build-only, --tests-only  one half of it (CI runs other checks beside the tests)
# Installs the Debian/Ubuntu packages it needs (through sudo when not root), or stops with
# one line naming them. Any compiler warning fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=release
build=1
tests=1
for argument in "$@"; do
  case "$argument" in
    --sanitize) mode=sanitize ;;
    --build-only) tests=0 ;;
    --tests-only) build=0 ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) echo "usage: scripts/test.sh [--sanitize] [--build-only|--tests-only]" >&2; exit 2 ;;
  esac
done
if [ $build = 0 ] && [ $tests = 0 ]; then
  echo "scripts/test.sh: --build-only and --tests-only leave nothing to do" >&2
  exit 2
fi

scripts/install-deps.sh build

jobs=$(nproc 2>/dev/null || echo 2)
if [ "$mode" = sanitize ]; then
  dir=build-sanitize
  flags=(-DCMAKE_BUILD_TYPE=Debug
         "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
         "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
         "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined")
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  dir=build
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi

if [ $build = 1 ]; then
  cmake -S . -B "$dir" -G Ninja -DVELMORA_WERROR=ON "${flags[@]}"
  cmake --build "$dir" -j "$jobs"
fi
if [ $tests = 1 ]; then
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
fi
