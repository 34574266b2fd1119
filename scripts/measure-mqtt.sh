#!/usr/bin/env bash
# The MQTT output's figures (docs/fleet.md), on loopback, with a mosquitto of its own:
#   1. `velmora serve` with eight simulated readers into the broker, one QoS 1 subscriber
#      (velmora_mqtt_watch): events per second, missing events, read-to-subscriber time; the
#      readers (a) inventory the sample field with a 6 ms pause between rounds, (b) at full
#      speed, with no pause, (c) are the dock-door scenario (`--sim 8`, a reader's own pace);
#   2. the publisher alone (velmora_mqtt_bench): eight readers' events as fast as they come,
#      and at 20,000 events/s.
#   scripts/measure-mqtt.sh [build-dir]     (default build/; built here when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
if [ ! -x "$dir/tests/mqtt/velmora_mqtt_watch" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" --target velmora_tool velmora_mqtt_watch velmora_mqtt_bench
fi
source scripts/measure-common.sh

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$work/mosquitto.conf" <<CONF
listener $port 127.0.0.1
allow_anonymous true
persistence false
max_queued_messages 0
max_inflight_messages 1000
set_tcp_nodelay true
user $( [ "$(id -u)" -eq 0 ] && echo root || echo mosquitto )
CONF
/usr/sbin/mosquitto -c "$work/mosquitto.conf" >"$work/broker.log" 2>&1 &
pids+=($!)
sleep 0.5

# velmora serve ARGS... into the broker for 10 s, counted by a QoS 1 subscriber.
serve_into_broker() {
  "$dir/tests/mqtt/velmora_mqtt_watch" --port "$port" --seconds 10 >"$work/watch.out" &
  local watch=$! serve
  sleep 0.5
  "$dir/tools/velmora" serve "$@" --no-history --listen 127.0.0.1:0 --mqtt "mqtt://127.0.0.1:$port" \
    --mqtt-gateway-id sim-gateway >/dev/null 2>"$work/serve.err" &
  serve=$!
  wait "$watch" || true
  kill "$serve" 2>/dev/null || true
  wait "$serve" 2>/dev/null || true
  head -1 "$work/watch.out"
  if grep -q "dropping the oldest" "$work/serve.err"; then
    echo "(the gateway's queue passed its bound: the readers made more than the broker took)"
  fi
}

if "$dir/tools/velmora" serve --help 2>/dev/null | grep -q -- --mqtt; then
  paced="$work/paced.toml" full=()
  for i in 1 2 3 4 5 6 7 8; do
    printf '[[readers]]\nname = "r%d"\nuri = "sim:?seed=%d"\n[readers.inventory]\ninterval_ms = 6\n' \
      "$i" "$i" >>"$paced"
    full+=(--reader "r$i=sim:?seed=$i")
  done
  echo "== velmora serve, 8 simulated readers, a 6 ms pause between rounds, 10 s =="
  serve_into_broker --config "$paced"
  echo "== velmora serve, 8 simulated readers at full speed, 10 s =="
  serve_into_broker "${full[@]}"
  echo "== velmora serve --sim 8 (the dock-door scenario), 10 s =="
  serve_into_broker --sim 8
else
  echo "this build's velmora serve has no --mqtt"
fi

echo "== the publisher alone: 8 readers, as fast as they come =="
"$dir/tests/mqtt/velmora_mqtt_bench" --readers 8 --events 50000 2>/dev/null
echo "== the publisher alone: 8 readers, 20,000 events/s =="
"$dir/tests/mqtt/velmora_mqtt_bench" --readers 8 --events 25000 --rate 20000 2>/dev/null
echo "(load average: $(cut -d' ' -f1-3 /proc/loadavg))"
