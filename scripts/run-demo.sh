#!/usr/bin/env bash
# Installs, builds, prepares the demo data source "demo" and starts the program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
export LANG=${LANG:-C.UTF-8}
die() { echo "run-demo.sh: $*" >&2; exit 1; }
bash scripts/build.sh || die "installing the packages or building failed (see the messages above)"
bash scripts/demo-setup.sh || die "the demo data source could not be prepared (see the messages above)"
HOME_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/zarnwick/demo"
export ZARNWICK_HOME="$HOME_DIR"
exec "${BUILD_DIR:-build}/zarnwick" "$@"
