#!/usr/bin/env bash
# Installs, builds, prepares the demo data source "demo", puts the help page into the demo's
# program folder and starts the program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
export LANG=${LANG:-C.UTF-8}
die() { echo "run-demo.sh: $*" >&2; exit 1; }
bash scripts/build.sh || die "installing the packages or building failed (see the messages above)"
bash scripts/demo-setup.sh || die "the demo data source could not be prepared (see the messages above)"
HOME_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/zarnwick/demo"
# The program's own files (the help page), refreshed on every run; the user's files stay.
cp resources/home/* "$HOME_DIR/"
export ZARNWICK_HOME="$HOME_DIR"
exec "${BUILD_DIR:-build}/zarnwick" "$@"
