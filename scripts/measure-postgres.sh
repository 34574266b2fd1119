# Sourced by the measure scripts that need PostgreSQL: `start_postgres DIR PASSWORD [SETTINGS]`
# starts Debian's server of the newest version installed, in DIR/pg, on a free loopback port,
# as an unprivileged user when run as root, with the role `velmora` (password PASSWORD, also
# written to DIR/password for `--history-password-file`). It sets `port`, and gives
# `psql_as ARGS...` (psql as the superuser) and `url DATABASE`. The server stops, and DIR is
# removed, when the script exits.
start_postgres() {
  pg_dir=$1
  local password=$2 settings=${3:-}
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
  pg_user=""
  [ "$(id -u)" -eq 0 ] && pg_user=nobody
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  mkdir -p "$pg_dir/pg"
  chmod 0711 "$pg_dir"  # the server's user passes through to its own folder
  echo "$password" > "$pg_dir/password"
  chmod 0600 "$pg_dir/password"
  echo "$password" > "$pg_dir/pg/superuser"
  [ -n "$pg_user" ] && chown -R "$pg_user" "$pg_dir/pg"
  as_server "$pg_bin/initdb" -D "$pg_dir/pg/data" -U postgres --auth-local=trust \
    --auth-host=scram-sha-256 --pwfile="$pg_dir/pg/superuser" -E UTF8 >/dev/null
  # shellcheck disable=SC2086  # the settings are words for the server
  as_server "$pg_bin/pg_ctl" -D "$pg_dir/pg/data" -l "$pg_dir/pg/log" -w -o \
    "-p $port -k $pg_dir/pg -c listen_addresses=127.0.0.1 $settings" start >/dev/null
  trap stop_postgres EXIT
  psql_as -d postgres -c "CREATE ROLE velmora LOGIN PASSWORD '$password'"
}
as_server() { if [ -n "$pg_user" ]; then runuser -u "$pg_user" -- "$@"; else "$@"; fi; }
stop_postgres() {
  as_server "$pg_bin/pg_ctl" -D "$pg_dir/pg/data" -m fast -w stop >/dev/null || true
  rm -rf "$pg_dir"
}
psql_as() { as_server "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$pg_dir/pg" -p "$port" -U postgres "$@"; }
url() { echo "postgresql://velmora@127.0.0.1:$port/$1"; }
