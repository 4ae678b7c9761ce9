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
PGDATA="$ENV_DIR/pg"
ODBCLIB=/usr/lib/x86_64-linux-gnu/odbc
[ -d "$ODBCLIB" ] || ODBCLIB=$(dirname "$(find /usr/lib -name libsqlite3odbc.so | head -1)")

as_pg() {
  if [ "$(id -un)" = postgres ]; then "$@";
  elif [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@";
  else sudo -u postgres "$@"; fi
}

stop() {
  if [ -f "$PGDATA/postmaster.pid" ]; then
    as_pg "$PGBIN/pg_ctl" -D "$PGDATA" -m fast -w stop >/dev/null 2>&1 || true
  fi
}

if [ "$cmd" = stop ]; then stop; exit 0; fi

mkdir -p "$ENV_DIR"
stop
rm -rf "$PGDATA"
mkdir -p "$PGDATA"
if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$PGDATA"; else sudo chown postgres "$PGDATA"; fi
chmod 700 "$PGDATA"
PORT=${ZARN_PG_PORT:-55432}
while (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null; do PORT=$((PORT+1)); done
PW=zarn_test_pw
pwfile=$(mktemp); echo "$PW" > "$pwfile"; chmod 644 "$pwfile"
as_pg "$PGBIN/initdb" -D "$PGDATA" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
  --pwfile="$pwfile" -E UTF8 --locale=C.UTF-8 >"$ENV_DIR/initdb.log" 2>&1
rm -f "$pwfile"
cat >> "$PGDATA/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $PORT
unix_socket_directories = '$PGDATA'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
CONF
as_pg "$PGBIN/pg_ctl" -D "$PGDATA" -l "$PGDATA/server.log" -w start >/dev/null
psqlc() { as_pg psql -h "$PGDATA" -p "$PORT" -U postgres -v ON_ERROR_STOP=1 -q "$@"; }
psqlc -d postgres -c "CREATE ROLE zarn LOGIN SUPERUSER PASSWORD '$PW'" \
      -c "CREATE DATABASE zarnwick OWNER zarn ENCODING 'UTF8'"
psqlc -d zarnwick -c "CREATE EXTENSION orafce"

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
