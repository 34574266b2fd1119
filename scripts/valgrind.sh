#!/usr/bin/env bash
# Runs the test suites under valgrind memcheck: any invalid access, use of uninitialised
# memory or definite leak fails the run.
#   scripts/valgrind.sh [suite...]   suites by name (link, pty, tcp, ...); default every suite
#                                    but the opt-in soak
# Uses the build of scripts/test.sh (build/, RelWithDebInfo), building it when needed; one log
# per suite in build/valgrind/.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v valgrind >/dev/null || { echo "velmora: valgrind is not installed" >&2; exit 1; }
scripts/install-deps.sh build
dir=build
cmake -S . -B "$dir" -G Ninja -DVELMORA_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

suites=()
if [ $# -gt 0 ]; then
  for name in "$@"; do suites+=("$(find "$dir/tests" -type f -executable -name "velmora_${name}_tests")"); done
else
  while IFS= read -r exe; do suites+=("$exe"); done < <(
    find "$dir/tests" -type f -executable -name 'velmora_*_tests' ! -name 'velmora_soak_tests' | sort)
fi

export VELMORA_VALGRIND_LOGS="$PWD/$dir/valgrind"
export VELMORA_VALGRIND_SUPP="$PWD/scripts/valgrind.supp"
mkdir -p "$VELMORA_VALGRIND_LOGS"
run_suite() {
  local exe=$1 name log
  name=$(basename "$exe")
  log="$VELMORA_VALGRIND_LOGS/$name.log"
  # --fair-sched: valgrind runs one thread at a time; without it a server thread of a test can
  # wait seconds for its turn while busy client threads run, and miss a time limit.
  if valgrind --fair-sched=yes --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
       --suppressions="$VELMORA_VALGRIND_SUPP" \
       --show-leak-kinds=definite --track-origins=yes --quiet "$exe" --gtest_brief=1 \
       >"$log" 2>&1; then
    echo "pass  $name"
  else
    echo "FAIL  $name (see $log)"
    return 1
  fi
}
export -f run_suite
printf '%s\n' "${suites[@]}" | xargs -P "$(nproc 2>/dev/null || echo 2)" -I{} bash -c 'run_suite {}'
