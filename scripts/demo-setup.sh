#!/usr/bin/env bash
# Creates the demo SQLite database and registers it as the user data source "demo" in the driver
# manager's user data source file (~/.odbc.ini), on the driver entry "Zarnwick SQLite3" of the
# driver list (/etc/odbcinst.ini). Other data sources there are kept. The demo program
# folder gets "odbc.lst" and the settings file only where it has none yet, so the user's history
# and settings survive a second run.
set -euo pipefail
cd "$(dirname "$0")/.."
DATA_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/zarnwick"
HOME_DIR="$DATA_DIR/demo"
DB="$DATA_DIR/demo.sqlite"
mkdir -p "$HOME_DIR"
if [ ! -s "$DB" ]; then
  tmp="$DB.tmp.$$"
  rm -f "$tmp"
  sqlite3 -bail "$tmp" < demo/demo.sql || { rm -f "$tmp"; echo "demo-setup: cannot create $DB" >&2; exit 1; }
  mv "$tmp" "$DB"
fi
for f in odbc.lst Zarnwick.INI; do
  [ -e "$HOME_DIR/$f" ] || cp "demo/$f" "$HOME_DIR/$f"
done
DRIVER=$(find /usr/lib -name libsqlite3odbc.so 2>/dev/null | head -1)
if [ -z "$DRIVER" ]; then
  echo "demo-setup: the SQLite ODBC driver libsqlite3odbc.so is missing (package libsqliteodbc)" >&2
  exit 1
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# A driver entry of its own: the SQLite driver is used from more than one thread, and its
# documentation asks the driver manager to serialise the calls on a connection (Threading=2), which
# the driver manager reads only from the driver list (odbcinst.ini), not from a data source.
drv=$(mktemp)
cat > "$drv" <<INI
[Zarnwick SQLite3]
Description=SQLite3 ODBC Driver for Zarnwick
Driver=$DRIVER
Threading=2
INI
if ! odbcinst -q -d -n "Zarnwick SQLite3" 2>/dev/null | grep -qx "Driver=$DRIVER" ||
   ! odbcinst -q -d -n "Zarnwick SQLite3" 2>/dev/null | grep -qx "Threading=2"; then
  out=$($SUDO odbcinst -i -d -r -f "$drv" 2>&1) || {
    rm -f "$drv"
    echo "demo-setup: cannot register the driver \"Zarnwick SQLite3\" in the driver list (needs root or sudo): $out" >&2
    exit 1
  }
fi
rm -f "$drv"
tmpl=$(mktemp)
cat > "$tmpl" <<INI
[demo]
Description=Zarnwick demo (SQLite)
Driver=Zarnwick SQLite3
Database=$DB
INI
# Replaces only the section named "demo".
odbcinst -u -s -h -n demo >/dev/null 2>&1 || true
if ! out=$(odbcinst -i -s -h -f "$tmpl" 2>&1); then
  rm -f "$tmpl"
  echo "demo-setup: cannot register the data source \"demo\" in ~/.odbc.ini: $out" >&2
  exit 1
fi
rm -f "$tmpl"
echo "demo data source ready: $DB"
