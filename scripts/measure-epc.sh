#!/usr/bin/env bash
# The EPC codec's figures (README "EPC identities"):
#   1. `velmora epc decode --json` against epc-tds (node, tests/epc) on the same 1,000,000
#      random valid EPCs of the 15 schemes both know, each printing one JSON object an EPC;
#   2. the gateway's cost per event with identities on and off: `velmora serve` with four
#      simulated readers at full speed on a field of 19 GS1 EPCs; over 20 s, the gateway's CPU
#      time (user + system, from /proc) divided by the events it made (the last event id's
#      advance), twice each way, alternating.
#   scripts/measure-epc.sh [build-dir] [decode|gateway]   (default build/, both; built here
#                                                         when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
if [ ! -x "$dir/tests/epc/velmora_epc_corpus" ] || [ ! -x "$dir/tools/velmora" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" --target velmora_tool velmora_epc_corpus
fi
scripts/install-deps.sh build >/dev/null
source scripts/measure-common.sh
tool=$dir/tools/velmora
now() { date +%s.%N; }
calc() { /usr/bin/python3 -c "print(f'{$1:.${2:-3}f}')"; }

part=${2:-both}
if [ "$part" != gateway ]; then
echo "== 1. decoding 1,000,000 EPCs to JSON lines"
"$dir/tests/epc/velmora_epc_corpus" 1000000 20270102 sgtin-96 sgtin-198 sscc-96 sgln-96 \
  sgln-195 grai-96 grai-170 giai-96 giai-202 gsrn-96 gdti-96 gdti-174 cpi-96 sgcn-96 gid-96 |
  cut -f1 > "$work/epcs.txt"
echo "input: $(wc -l < "$work/epcs.txt") EPCs, $(du -k "$work/epcs.txt" | cut -f1) kB"
start=$(now)
"$tool" epc decode --json < "$work/epcs.txt" > "$work/velmora.jsonl"
velmora_s=$(calc "$(now) - $start")
start=$(now)
node tests/epc/bench_epc_tds.js "$work/epcs.txt" > "$work/epc-tds.jsonl" 2>/dev/null
tds_s=$(calc "$(now) - $start")
echo "velmora epc decode --json: $(wc -l < "$work/velmora.jsonl") lines in $velmora_s s," \
     "$(calc "1000000 / $velmora_s" 0) EPCs/s"
echo "epc-tds (node $(node --version)): $(wc -l < "$work/epc-tds.jsonl") lines in $tds_s s," \
     "$(calc "1000000 / $tds_s" 0) EPCs/s"
echo "velmora is $(calc "$tds_s / $velmora_s" 1) times as fast"
fi
[ "$part" = decode ] && exit 0

echo "== 2. the gateway's CPU time per event, identities on and off"
# 19 GS1 EPCs of several schemes (the sample field's TIDs and RSSI).
/usr/bin/python3 - "$tool" > "$work/tags.json" <<'PY'
import json, subprocess, sys
tool = sys.argv[1]
uris = [f"urn:epc:tag:sgtin-96:1.0614141.{812345 + i:06d}.{1000 + i}" for i in range(10)] + \
       [f"urn:epc:tag:sscc-96:2.0614141.{1234567890 + i}" for i in range(4)] + \
       [f"urn:epc:tag:grai-96:0.0614141.12345.{i}" for i in range(3)] + \
       ["urn:epc:tag:sgtin-198:1.0614141.812345.A%2F1", "urn:epc:tag:giai-96:0.0614141.5678"]
tags = []
for i, uri in enumerate(uris):
    hex_epc = subprocess.run([tool, "epc", "encode", uri], check=True, capture_output=True,
                             text=True).stdout.strip()
    tags.append({"epc": hex_epc, "tid": f"E2801105200000{i:06X}", "rssi": 160 + i})
print(json.dumps({"gen2": tags}))
PY
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
ticks_per_s=$(getconf CLK_TCK)
last_event() {
  curl -sf "http://127.0.0.1:$1/api/v1/tags?epc=FF" | /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["last_event_id"])'
}
run() {  # run ON|OFF: 20 s of four readers at full speed, after 3 s to settle
  local port flags=()
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  [ "$1" = OFF ] && flags=(--no-identities)
  "$tool" serve --no-history --listen "127.0.0.1:$port" "${flags[@]}" \
    --reader "sim:?seed=1&tags=$work/tags.json" --reader "sim:?seed=2&tags=$work/tags.json" \
    --reader "sim:?seed=3&tags=$work/tags.json" --reader "sim:?seed=4&tags=$work/tags.json" \
    >/dev/null 2>&1 & local pid=$!
  pids+=("$pid")
  for _ in $(seq 50); do curl -sf "http://127.0.0.1:$port/api/v1/readers" >/dev/null && break; sleep 0.1; done
  sleep 3
  local ticks0 events0 ticks1 events1
  ticks0=$(cpu_ticks "$pid"); events0=$(last_event "$port")
  sleep 20
  ticks1=$(cpu_ticks "$pid"); events1=$(last_event "$port")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  local events=$((events1 - events0))
  echo "identities $1: $events events in 20 s ($(calc "$events / 20" 0)/s), gateway CPU" \
       "$(calc "($ticks1 - $ticks0) / $ticks_per_s" 2) s: $(calc "($ticks1 - $ticks0) * 1000000 / $ticks_per_s / $events" 3) us per event"
}
for mode in ON OFF ON OFF; do run "$mode"; done
