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
[ -d "$ODBCLIB" ] || ODBCLIB=$(dirname "$(find /usr/lib -name libsqlite3odbc.so | head -1)")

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

fail() {
  echo "testdb: $*" >&2
  for log in "$ENV_DIR/initdb.log" "${PGDATA:+$PGDATA/server.log}"; do
    if [ -n "$log" ] && [ -f "$log" ]; then
      echo "---- last lines of $log ----" >&2
      tail -n 30 "$log" >&2 || true
    fi
  done
  exit 1
}

stop() {
  if [ -n "$PGDATA" ] && [ -d "$PGDATA" ]; then
    if [ -f "$PGDATA/postmaster.pid" ]; then
      as_pg "$PGBIN/pg_ctl" -D "$PGDATA" -m fast -w stop >/dev/null 2>&1 || true
    fi
    case "$(basename "$(dirname "$PGDATA")")" in zarn-pg.*) rm -rf "$(dirname "$PGDATA")" ;; esac
  fi
  rm -f "$PGPATH_FILE"
  PGDATA=""
}

if [ "$cmd" = stop ]; then stop; exit 0; fi

mkdir -p "$ENV_DIR" || fail "cannot create $ENV_DIR"
stop
PGROOT=$(mktemp -d "${TMPDIR:-/tmp}/zarn-pg.XXXXXX") || fail "cannot create a folder for the cluster"
chmod 711 "$PGROOT"
PGDATA="$PGROOT/data"
mkdir -p "$PGDATA"
echo "$PGDATA" > "$PGPATH_FILE"
if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$PGDATA"; else sudo chown postgres "$PGDATA"; fi
chmod 700 "$PGDATA"
PW=zarn_test_pw
pwfile="$PGROOT/pw"; echo "$PW" > "$pwfile"; chmod 644 "$pwfile"
as_pg "$PGBIN/initdb" -D "$PGDATA" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
  --pwfile="$pwfile" -E UTF8 --locale=C.UTF-8 >"$ENV_DIR/initdb.log" 2>&1 \
  || fail "initdb failed"
rm -f "$pwfile"
cp "$PGDATA/postgresql.conf" "$PGROOT/postgresql.conf.orig"
# The free-port probe and the server's bind can race with another test bed: try further ports.
PORT=${ZARN_PG_PORT:-$((55432 + RANDOM % 2000))}
started=0
for attempt in $(seq 1 20); do
  while (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null; do PORT=$((PORT+1)); done
  cp "$PGROOT/postgresql.conf.orig" "$PGDATA/postgresql.conf"
  cat >> "$PGDATA/postgresql.conf" <<CONF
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
  if ! grep -qiE 'could not bind|address already in use|could not create any TCP/IP sockets|lock file .* already exists' "$PGDATA/server.log" 2>/dev/null; then
    fail "the PostgreSQL server did not start"
  fi
  PORT=$((PORT + 1 + RANDOM % 50))
done
[ "$started" = 1 ] || fail "the PostgreSQL server found no free port"
psqlc() { as_pg psql -h "$PGDATA" -p "$PORT" -U postgres -v ON_ERROR_STOP=1 -q "$@"; }
psqlc -d postgres -c "CREATE ROLE zarn LOGIN SUPERUSER PASSWORD '$PW'" \
      -c "CREATE DATABASE zarnwick OWNER zarn ENCODING 'UTF8'" || fail "cannot create the test database"
psqlc -d zarnwick -c "CREATE EXTENSION orafce" || fail "cannot create the orafce extension"

cat > "$ENV_DIR/odbcinst.ini" <<INI
[SQLite3]
Description=SQLite3 ODBC Driver
Driver=$ODBCLIB/libsqlite3odbc.so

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
