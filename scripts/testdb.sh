#!/usr/bin/env bash
# Starts or stops the private test databases and writes the ODBC files the tests use:
#   testdb.sh start|stop [TESTENV_DIR]   (default build/testenv)
# The PostgreSQL 15 cluster listens on 127.0.0.1 only; the ODBC files live in TESTENV_DIR and are
# reached through ODBCSYSINI/ODBCINI, so nothing under /etc is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
cmd=${1:-start}
ENV_DIR=$(realpath -m "${2:-build/testenv}")
PGBIN=/usr/lib/postgresql/15/bin
ODBCLIB=/usr/lib/x86_64-linux-gnu/odbc
[ -d "$ODBCLIB" ] || ODBCLIB=$(dirname "$(find /usr/lib -name libsqlite3odbc.so 2>/dev/null | head -1)")

as_pg() {
  if [ "$(id -un)" = postgres ]; then "$@";
  elif [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@";
  else sudo -u postgres "$@"; fi
}

# The cluster lives in a private folder of its own outside the checkout, which its server user may
# not be able to enter (a 0700 temporary folder, a private home). Its path is kept in ENV_DIR.
PGPATH_FILE="$ENV_DIR/pgdata.path"
PGDATA=""
[ -f "$PGPATH_FILE" ] && PGDATA=$(cat "$PGPATH_FILE")

# Runs a command that root may run itself and anyone else only as the server user.
as_srv() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else as_pg "$@"; fi
}

# The processes of the cluster's server: the postmaster and its backends all work in its folder.
# Only the server user (or root) may see where its processes are.
cluster_pids() {
  as_srv bash -c 'find /proc/[0-9]*/cwd -maxdepth 0 -lname "$(realpath -m "$1")" 2>/dev/null |
    cut -d/ -f3; true' sh "$PGDATA" 2>/dev/null || true
}

# Waits up to $1 seconds for the server's processes to be gone.
server_gone() {
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    [ -z "$(cluster_pids)" ] && return 0
    sleep 0.1
  done
  [ -z "$(cluster_pids)" ]
}

signal_server() {
  local pids
  pids=$(cluster_pids)
  [ -z "$pids" ] || as_srv kill "-$1" $pids 2>/dev/null || true
}

# Stops the server for good: a fast shutdown, then an immediate one, then SIGKILL. Processes left
# suspended (a test that timed out while holding them) are let go on first, since a stopped
# process acts on no other signal. Fails only when some process of the server is still there.
stop_server() {
  [ -n "$(cluster_pids)" ] || return 0
  signal_server CONT
  as_pg "$PGBIN/pg_ctl" -D "$PGDATA" -m fast -w -t 20 stop >/dev/null 2>&1 || true
  server_gone 2 && return 0
  echo "testdb: the server of $PGDATA did not stop at a fast shutdown; trying an immediate one" >&2
  signal_server CONT
  as_pg "$PGBIN/pg_ctl" -D "$PGDATA" -m immediate -w -t 10 stop >/dev/null 2>&1 || true
  server_gone 5 && return 0
  echo "testdb: the server of $PGDATA did not stop at an immediate shutdown; killing its processes" >&2
  signal_server KILL
  server_gone 10
}

# The cluster's folder is deleted only once its server is gone; otherwise both stay (and the path
# file, so that a later stop can try again) and stop fails.
stop() {
  if [ -n "$PGDATA" ]; then
    if ! stop_server; then
      echo "testdb: the server of $PGDATA is still running (processes $(cluster_pids | tr '\n' ' '));" \
        "its folder is left in place" >&2
      return 1
    fi
    local root
    root=$(dirname "$PGDATA")
    case "$(basename "$root")" in
      zarn-pg.*)
        as_pg rm -rf "$PGDATA" 2>/dev/null || true
        rm -rf "$root"
        ;;
    esac
  fi
  rm -f "$PGPATH_FILE"
  PGDATA=""
}

# The logs whose tails explain a failure, added as each step begins.
LOGS=()
show_log() {
  echo "---- last lines of $1 ----" >&2
  if [ -r "$1" ]; then tail -n 30 "$1" >&2; else as_pg tail -n 30 "$1" >&2; fi
}
fail() {
  echo "testdb: $*" >&2
  local log
  for log in "${LOGS[@]}"; do
    if [ -r "$log" ] || as_pg test -r "$log" 2>/dev/null; then show_log "$log" || true; fi
  done
  stop || true
  exit 1
}

if [ "$cmd" = stop ]; then stop; exit; fi
[ "$cmd" = start ] || { echo "usage: testdb.sh start|stop [TESTENV_DIR]" >&2; exit 2; }

[ -x "$PGBIN/initdb" ] || fail "PostgreSQL 15 is missing ($PGBIN/initdb): run scripts/install-deps.sh"
id -u postgres >/dev/null 2>&1 || fail "there is no postgres user: run scripts/install-deps.sh"
for drv in libsqlite3odbc.so psqlodbcw.so; do
  [ -f "$ODBCLIB/$drv" ] || fail "the ODBC driver $drv is missing in $ODBCLIB: run scripts/install-deps.sh"
done

mkdir -p "$ENV_DIR" || fail "cannot create $ENV_DIR"
# A server of an earlier run that cannot be stopped keeps its folder; the new cluster gets another.
stop || true
# A TMPDIR the server user cannot enter (a private per-user one) gives way to /tmp.
PGROOT=""
for base in "${TMPDIR:-/tmp}" /tmp; do
  PGROOT=$(mktemp -d "$base/zarn-pg.XXXXXX" 2>/dev/null) || { PGROOT=""; continue; }
  chmod 711 "$PGROOT"
  if as_pg test -x "$PGROOT" 2>/dev/null; then break; fi
  rm -rf "$PGROOT"
  PGROOT=""
done
[ -n "$PGROOT" ] || fail "cannot create a folder for the cluster that the postgres user can enter"
PGDATA="$PGROOT/data"
mkdir -p "$PGDATA"
echo "$PGDATA" > "$PGPATH_FILE"
if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$PGDATA"; else sudo chown postgres "$PGDATA"; fi \
  || fail "cannot give $PGDATA to the postgres user"
chmod 700 "$PGDATA" 2>/dev/null || as_pg chmod 700 "$PGDATA"
PW=zarn_test_pw
pwfile="$PGROOT/pw"; echo "$PW" > "$pwfile"; chmod 644 "$pwfile"
LOGS=("$ENV_DIR/initdb.log")
as_pg "$PGBIN/initdb" -D "$PGDATA" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
  --pwfile="$pwfile" -E UTF8 --locale=C.UTF-8 >"$ENV_DIR/initdb.log" 2>&1 \
  || fail "initdb failed"
rm -f "$pwfile"
as_pg cp "$PGDATA/postgresql.conf" "$PGDATA/postgresql.conf.orig"
# The free-port probe and the server's bind can race with another test bed: try further ports.
LOGS=("$PGDATA/server.log")
PORT=${ZARN_PG_PORT:-$((55432 + RANDOM % 2000))}
started=0
for attempt in $(seq 1 20); do
  while (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null; do PORT=$((PORT+1)); done
  as_pg sh -c 'cp "$1.orig" "$1" && cat >> "$1"' sh "$PGDATA/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $PORT
unix_socket_directories = '$PGDATA'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
CONF
  as_pg rm -f "$PGDATA/server.log"
  if as_pg "$PGBIN/pg_ctl" -D "$PGDATA" -l "$PGDATA/server.log" -w start >/dev/null 2>&1; then
    started=1; break
  fi
  # Only a lost bind race is retried; any other cause is reported.
  if ! as_pg grep -qiE 'address already in use' "$PGDATA/server.log" 2>/dev/null; then
    fail "the PostgreSQL server did not start"
  fi
  PORT=$((PORT + 1 + RANDOM % 50))
done
[ "$started" = 1 ] || fail "the PostgreSQL server found no free port"
psqlc() { as_pg psql -h "$PGDATA" -p "$PORT" -U postgres -v ON_ERROR_STOP=1 -q "$@"; }
psqlc -d postgres -c "CREATE ROLE zarn LOGIN SUPERUSER PASSWORD '$PW'" \
      -c "CREATE DATABASE zarnwick OWNER zarn ENCODING 'UTF8'" || fail "cannot create the test database"
psqlc -d zarnwick -c "CREATE EXTENSION orafce" -c "CREATE EXTENSION dblink" \
  || fail "cannot create the orafce and dblink extensions"

# The SQLite driver is used from more than one thread (the reading ahead, the time-out's cancel):
# its documentation asks the driver manager to serialise the calls on a connection (Threading=2).
cat > "$ENV_DIR/odbcinst.ini" <<INI
[SQLite3]
Description=SQLite3 ODBC Driver
Driver=$ODBCLIB/libsqlite3odbc.so
Threading=2

[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode)
Driver=$ODBCLIB/psqlodbcw.so
INI
cat > "$ENV_DIR/odbc.ini" <<INI
[zsqlite]
Driver=SQLite3
Database=$ENV_DIR/zsqlite.db

[zpg]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$PORT
Database=zarnwick
Username=zarn
INI
cat > "$ENV_DIR/pg.env" <<ENVF
PGHOST=127.0.0.1
PGPORT=$PORT
PGDATABASE=zarnwick
PGUSER=zarn
PGPASSWORD=$PW
ENVF
chmod 666 "$ENV_DIR/odbc.ini"
echo "test databases ready: PostgreSQL on 127.0.0.1:$PORT, ODBC files in $ENV_DIR"
