#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz/ and runs each for a bounded time.
#   scripts/fuzz.sh [seconds] [target...]   default 60 s per target, every target
# Seeds are regenerated into build-fuzz/seeds; what each run finds is kept in
# build-fuzz/corpus/<target> and reused by the next run. A crash, leak or failed check is
# written to build-fuzz/artifacts/<target>/ and makes the script fail.
# Environment: FUZZ_PARALLEL=1 runs the targets at the same time.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
case "$seconds" in
  ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [seconds] [target...]" >&2; exit 2 ;;
esac

for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "velmora: the fuzz targets need $tool" >&2; exit 1; }
done
scripts/install-deps.sh build

dir=build-fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DVELMORA_WERROR=ON -DVELMORA_BUILD_FUZZ=ON \
  -DBUILD_TESTING=OFF -DVELMORA_BUILD_TOOLS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null

all_targets=(receive_fuzz command_fuzz reader_parse_fuzz sim_parser_fuzz llrp_fuzz http_fuzz
             epc_fuzz spool_fuzz business_fuzz history_query_fuzz)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
cmake --build "$dir" --target make_fuzz_seeds "${targets[@]}"

rm -rf "$dir/seeds"
"$dir/fuzz/make_fuzz_seeds" "$dir/seeds"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
  local target=$1
  mkdir -p "$dir/corpus/$target" "$dir/artifacts/$target"
  "$dir/fuzz/$target" -max_total_time="$seconds" -max_len=8192 -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target/" \
    "$dir/corpus/$target" "$dir/seeds/$target" >"$dir/$target.log" 2>&1
}

status=0
pids=()
for target in "${targets[@]}"; do
  if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then
    run_one "$target" & pids+=($!)
  else
    run_one "$target" || status=1
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

for target in "${targets[@]}"; do
  log="$dir/$target.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  corpus=$(find "$dir/corpus/$target" -type f | wc -l)
  crashes=$(find "$dir/artifacts/$target" -type f | wc -l)
  echo "$target: ${execs:-?} executions in ${seconds} s, corpus $corpus, findings $crashes"
  if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|fuzz check failed' "$log"; then
    grep -m1 -A12 -E 'ERROR: |runtime error|fuzz check failed' "$log" >&2
    status=1
  fi
done
exit $status
