#!/usr/bin/env bash
# Installs, builds, prepares the demo data source "demo" and starts the program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
export LANG=${LANG:-C.UTF-8}
bash scripts/build.sh
bash scripts/demo-setup.sh
HOME_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/zarnwick/demo"
export ZARNWICK_HOME="$HOME_DIR"
exec "${BUILD_DIR:-build}/zarnwick" "$@"
