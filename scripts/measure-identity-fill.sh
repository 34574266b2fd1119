#!/usr/bin/env bash
# The first start on a history made before the pure identity was kept (schema 2): the
# migration decodes each stored EPC once and fills its visits (docs/history.md, "Figures").
#   scripts/measure-identity-fill.sh [BUILD_DIR] [VISITS]
# VISITS visits (default 1,000,000) of 100,000 EPCs, half of them SGTIN-96, in a SQLite file
# and in a PostgreSQL server started here (Debian's postgresql, as an unprivileged user when
# run as root, on a free loopback port); each is opened by `velmora serve --sim 1`, and the
# time to its first line (it serves after the migration) is what the fill costs, beside the
# start itself (a second start, already migrated).
set -euo pipefail
build=${1:-build}
visits=${2:-1000000}
tool="$build/tools/velmora"
[ -x "$tool" ] || { echo "no $tool: build it first" >&2; exit 1; }
work=$(mktemp -d /tmp/velmora-identity-fill-XXXXXX)
# shellcheck source=scripts/measure-postgres.sh
. "$(dirname "$0")/measure-postgres.sh"
start_postgres "$work" fill-password "-c shared_buffers=256MB"
psql_as -d postgres -c "CREATE DATABASE fill OWNER velmora"

# Schema 2, as the release before wrote it (KEYED: WITHOUT ROWID in SQLite).
schema() {
  cat <<SQL
CREATE TABLE history_schema (version INTEGER PRIMARY KEY, application TEXT NOT NULL, applied_ms BIGINT NOT NULL);
CREATE TABLE history_meta (gateway TEXT NOT NULL, name TEXT NOT NULL, value BIGINT NOT NULL, PRIMARY KEY (gateway, name));
CREATE TABLE history_visits (gateway TEXT NOT NULL, id BIGINT NOT NULL, reader TEXT NOT NULL, antenna INTEGER NOT NULL, epc TEXT NOT NULL, first_seen_ms BIGINT NOT NULL, last_seen_ms BIGINT NOT NULL, reads BIGINT NOT NULL, peak_rssi INTEGER NOT NULL, rssi_sum BIGINT NOT NULL, gone_ms BIGINT, ended TEXT, PRIMARY KEY (gateway, id)) $1;
CREATE INDEX history_visits_reader ON history_visits (reader, first_seen_ms);
CREATE INDEX history_visits_first ON history_visits (first_seen_ms);
CREATE INDEX history_visits_present ON history_visits (gateway, id) WHERE gone_ms IS NULL;
CREATE TABLE history_reads (gateway TEXT NOT NULL, id BIGINT NOT NULL, visit BIGINT NOT NULL, reader TEXT NOT NULL, antenna INTEGER NOT NULL, epc TEXT NOT NULL, time_ms BIGINT NOT NULL, rssi INTEGER NOT NULL, PRIMARY KEY (gateway, id)) $1;
CREATE INDEX history_reads_time ON history_reads (time_ms);
CREATE INDEX history_reads_epc ON history_reads (epc, time_ms);
CREATE TABLE history_reader_events (gateway TEXT NOT NULL, id BIGINT NOT NULL, reader TEXT NOT NULL, time_ms BIGINT NOT NULL, state TEXT NOT NULL, inventory INTEGER NOT NULL, error TEXT NOT NULL, message TEXT NOT NULL, PRIMARY KEY (gateway, id)) $1;
CREATE INDEX history_reader_events_time ON history_reader_events (time_ms);
CREATE INDEX history_visits_epc_covering ON history_visits (epc, first_seen_ms, gateway, id, reader, antenna, last_seen_ms, reads, peak_rssi, rssi_sum, gone_ms, ended);
INSERT INTO history_schema VALUES (1, 'velmora-history', 0), (2, 'velmora-history', 0);
INSERT INTO history_meta VALUES ('', 'longest_visit_ms', 60000);
SQL
}
# Visit v is of tag (v * 7919) % 100000: an even tag is an SGTIN-96 of 0614141.000734, an odd
# one an EPC of no GS1 scheme.
visit_rows() {  # $1: the hex of tag t, 9 digits; $2: 16 digits
  cat <<SQL
INSERT INTO history_visits SELECT 'gw1', v, 'r' || (v % 16), 1,
  CASE WHEN t % 2 = 0 THEN '3034257BF400B78' || $1 ELSE 'E2801170' || $2 END,
  1798880000000 + v * 100, 1798880005000 + v * 100, 10, -40, -400, 1798880008000 + v * 100, 'gone'
  FROM (SELECT v, (v * 7919) % 100000 AS t FROM series) AS s;
SQL
}
sqlite_file="$work/fill.sqlite"
{
  schema "WITHOUT ROWID"
  echo "CREATE TEMP TABLE series AS WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < $visits) SELECT v FROM n;"
  visit_rows "printf('%09X', t)" "printf('%016X', t)"
} | sqlite3 "$sqlite_file"
{
  echo "SET ROLE velmora;"
  schema ""
  echo "CREATE TEMP TABLE series AS SELECT v FROM generate_series(1::bigint, $visits) v;"
  visit_rows "lpad(upper(to_hex(t)), 9, '0')" "lpad(upper(to_hex(t)), 16, '0')"
  echo "VACUUM ANALYZE history_visits;"
} | psql_as -d fill

first_line() {  # seconds from the start of velmora serve on $1 to its first line
  HISTORY="$1" TOOL="$tool" /usr/bin/python3 - "${@:2}" <<'PY'
import os, signal, subprocess, sys, time
start = time.monotonic()
p = subprocess.Popen([os.environ["TOOL"], "serve", "--sim", "1", "--listen", "127.0.0.1:0",
                      "--history", os.environ["HISTORY"], *sys.argv[1:]],
                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                     text=True)
line = p.stdout.readline()
took = time.monotonic() - start
p.send_signal(signal.SIGINT)
_, err = p.communicate(timeout=120)
if not line.startswith("http://"):
    sys.exit(f"velmora serve did not start: {err}")
print(f"{took:.2f} s")
PY
}
echo "== machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $visits visits"
url="postgresql://velmora@127.0.0.1:$port/fill"
for engine in SQLite PostgreSQL; do
  if [ "$engine" = SQLite ]; then args=("$sqlite_file"); else args=("$url" --history-password-file "$work/password"); fi
  echo "$engine: first start (schema 2 to the current one, the fill): $(first_line "${args[@]}"); again: $(first_line "${args[@]}")"
done
echo "SQLite: $(sqlite3 "$sqlite_file" "SELECT COUNT(pure_uri) || ' of ' || COUNT(*) || ' visits have a pure identity' FROM history_visits")"
psql_as -d fill -t -c "SELECT COUNT(pure_uri) || ' of ' || COUNT(*) || ' visits have a pure identity (PostgreSQL)' FROM history_visits"
