#!/usr/bin/env bash
# Measures the gateway's API and event stream while 1,000 stalled half-requests and 200 idle
# keep-alive connections are held open (README: "Gateway figures").
#   scripts/measure-http-stall.sh [build-dir] [stalled] [idle] [calls] [streams]
# Starts `velmora serve --sim 4` on a free loopback port, runs velmora_gateway_stall against
# it and prints its figures: API latency (p50, p99, max) and the event stream's flow.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
stalled=${2:-1000}
idle=${3:-200}
calls=${4:-2000}
streams=${5:-1}
for binary in "$build/tools/velmora" "$build/tests/gateway/velmora_gateway_stall"; do
  [ -x "$binary" ] || { echo "velmora: build $binary first (cmake --build $build)" >&2; exit 1; }
done
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
log=$(mktemp)
"$build/tools/velmora" serve --sim 4 --no-history --listen "127.0.0.1:$port" >/dev/null 2>"$log" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
echo "velmora serve --sim 4 on 127.0.0.1:$port; $stalled stalled, $idle idle, $streams event" \
  "stream(s), $calls API calls"
"$build/tests/gateway/velmora_gateway_stall" "$port" --stalled "$stalled" --idle "$idle" \
  --streams "$streams" --calls "$calls" --interval-ms 10
