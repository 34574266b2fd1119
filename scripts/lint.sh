#!/usr/bin/env bash
# The tree's formatting and static checks, with no finding allowed:
#   clang-format --dry-run -Werror over every C and C++ file git tracks (.clang-format);
#   clang-tidy with the checks of .clang-tidy over the project's sources (not the tests'),
#   on the compile commands of a build (build/, configured when missing).
# usage: scripts/lint.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
scripts/install-deps.sh build
scripts/install-deps.sh lint
jobs=${VELMORA_JOBS:-$(nproc 2>/dev/null || echo 2)}

echo "velmora: clang-format" >&2
git ls-files -z '*.c' '*.cpp' '*.h' '*.hpp' | xargs -0 clang-format --dry-run -Werror

if [ ! -f "$dir/compile_commands.json" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# Generated headers (the console's assets, the tool's command list) must exist.
cmake --build "$dir" -j "$jobs" >/dev/null

echo "velmora: clang-tidy" >&2
# A copy of the compile commands of its own: a configure of the build while the checks run
# (CI runs them beside its other steps) rewrites the build's.
mkdir -p "$dir/lint"
cp "$dir/compile_commands.json" "$dir/lint/compile_commands.json"
# The project's sources of this platform's build.
mapfile -t sources < <(git ls-files 'lib/*.cpp' 'codecs/*.cpp' 'sim/*.cpp' 'llrp/*.cpp' \
  'gateway/*.cpp' 'tools/*.cpp' | grep -v -e '/win32/' | sed "s|^|$PWD/|; s|\.|\\\\.|g; s|$|\$|")
# The compile commands carry GCC's own warning switches, which clang does not know.
if ! run-clang-tidy -p "$dir/lint" -j "$jobs" -quiet -extra-arg=-Wno-unknown-warning-option \
  "${sources[@]}" >"$dir/clang-tidy.log" 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' "$dir/clang-tidy.log" | grep -E "(warning|error):" | sort -u >&2 || true
  echo "velmora: clang-tidy found the above (whole output: $dir/clang-tidy.log)" >&2
  exit 1
fi
echo "velmora: lint clean" >&2
