#!/usr/bin/env bash
# The read history's figures (docs/history.md, "Figures"), from a build with
# -DVELMORA_BUILD_BENCH=ON:
#   scripts/measure-history.sh [BUILD_DIR] [VISITS] [all|writes|serve|queries|business]
# 1. bench/history_bench writes: a scripted producer of 2,000,000 reads (raw = true) into a
#    SQLite file and into a PostgreSQL server started here (Debian's postgresql, as an
#    unprivileged user when run as root, on a free loopback port, fsync on);
# 2. `velmora serve --sim 16` for 20 s without a history, with SQLite and with PostgreSQL
#    (raw = true): the readers' reads per second and the rows the history wrote;
# 3. bench/history_bench queries on VISITS stored visits (default 10,000,000) in both.
# 4. bench/history_business_bench: 200,000 business events through the writer into both.
set -euo pipefail
build=${1:-build}
visits=${2:-10000000}
only=${3:-all}
bench="$build/bench/history_bench"
tool="$build/tools/velmora"
[ -x "$bench" ] || { echo "no $bench: configure with -DVELMORA_BUILD_BENCH=ON" >&2; exit 1; }
work=$(mktemp -d /tmp/velmora-history-figures-XXXXXX)
# shellcheck source=scripts/measure-postgres.sh
. "$(dirname "$0")/measure-postgres.sh"
start_postgres "$work" figures-password "-c shared_buffers=256MB"
for db in writes serve queries business; do psql_as -d postgres -c "CREATE DATABASE $db OWNER velmora"; done
export HISTORY_PASSWORD_FILE="$work/password"

echo "== machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$only" = all ] || [ "$only" = writes ]; then
echo "== 1. scripted producer, raw = true"
"$bench" writes "$work/writes.sqlite" 2000000
"$bench" writes "$(url writes)" 2000000
fi

# velmora serve --sim 16 ARGS... for 20 s: reads per second of the readers (seconds 5 to 20)
# and the history's rows written meanwhile.
serve_rate() {
  "$tool" serve --sim 16 --listen 127.0.0.1:0 "$@" >"$work/serve.out" 2>"$work/serve.err" &
  local pid=$!
  local address=""
  for _ in $(seq 100); do address=$(head -1 "$work/serve.out" 2>/dev/null || true); [ -n "$address" ] && break; sleep 0.1; done
  sum() { curl -s "${address}metrics" | awk -v name="$1" '$1 ~ "^"name {s += $2} END {printf "%d", s}'; }
  sleep 5
  local r0 w0; r0=$(sum velmora_gateway_reads_total); w0=$(sum 'velmora_history_rows_written_total{table="reads"}')
  sleep 15
  local r1 w1; r1=$(sum velmora_gateway_reads_total); w1=$(sum 'velmora_history_rows_written_total{table="reads"}')
  local dropped; dropped=$(sum velmora_history_dropped_total)
  kill -INT "$pid"; wait "$pid" || true
  echo "  $*: readers $(( (r1 - r0) / 15 )) reads/s, history $(( (w1 - w0) / 15 )) reads/s written, $dropped dropped"
}
if [ "$only" = all ] || [ "$only" = serve ]; then
echo "== 2. velmora serve --sim 16, 20 s each"
serve_rate --no-history
serve_rate --history "$work/serve.sqlite" --history-raw
serve_rate --history "$(url serve)" --history-password-file "$work/password" --history-raw
ls -l "$work/serve.sqlite" | awk '{print "  serve.sqlite: " $5 " bytes"}'
fi

if [ "$only" = all ] || [ "$only" = queries ]; then
echo "== 3. queries on $visits stored visits"
"$bench" queries "$work/queries.sqlite" "$visits"
"$bench" queries "$(url queries)" "$visits"
fi

if [ "$only" = all ] || [ "$only" = business ]; then
echo "== 4. business events through the writer"
"$build/bench/history_business_bench" "$work/business.sqlite" 200000
"$build/bench/history_business_bench" "$(url business)" 200000
fi
