#!/usr/bin/env bash
# Builds the benchmark program in Release mode (build-bench/) and runs it: every figure
# beside its goal, then the user-space instruction count of one GetReaderInformation
# exchange under callgrind.
#   scripts/bench.sh [--rounds R] [--exchanges N]    defaults: 7 rounds of 2000 exchanges
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build
dir=build-bench
cmake -S . -B "$dir" -G Ninja -DVELMORA_WERROR=ON -DVELMORA_BUILD_BENCH=ON -DBUILD_TESTING=OFF \
  -DVELMORA_BUILD_TOOLS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --target velmora_bench velmora_reader_bench llrp_throughput >/dev/null

echo "machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(nproc) cores, $(uname -sr)"
echo "compiler: $(${CXX:-c++} --version | head -1)"
echo
"$dir/bench/velmora_bench" "$@"

echo
if command -v valgrind >/dev/null; then
  exchanges=1000
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
    --toggle-collect=GetReaderInformation "$dir/bench/velmora_bench" --callgrind "$exchanges" \
    >/dev/null 2>&1
  total=$(sed -n 's/^totals: *//p' "$out" | awk '{print $1}')
  rm -f "$out"
  printf '%-44s %d instructions in user space per exchange (callgrind, %d exchanges)\n' \
    "6. GetReaderInformation, loopback TCP" $(( total / exchanges )) "$exchanges"
else
  echo "6. valgrind is not installed: no instruction count"
fi

echo
"$dir/bench/velmora_reader_bench" "$@"

echo
echo "LLRP endpoint against the watch, the simulated reader with realistic round timing:"
"$dir/bench/llrp_throughput" --uri "sim:?realistic=1" || true
echo "the same, the simulated reader answering at once (the endpoint's own cost per report):"
"$dir/bench/llrp_throughput" --uri "sim:" || true
