#!/usr/bin/env bash
# Installs every Debian package the build, the program, the demo and the tests need. Idempotent.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PKGS=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev
  unixodbc unixodbc-dev odbcinst libsqliteodbc odbc-postgresql sqlite3 libsqlite3-dev libpq-dev
  postgresql-15 postgresql-15-orafce postgresql-client-15
  libxlsxwriter-dev fonts-noto-cjk tango-icon-theme xvfb xauth python3 python3-openpyxl
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  die() { echo "install-deps: $*; missing: ${missing[*]}" >&2; exit 1; }
  if [ -n "$SUDO" ] && ! command -v sudo >/dev/null; then die "installing needs root or sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q || die "apt-get update failed"
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" || die "apt-get install failed"
fi
