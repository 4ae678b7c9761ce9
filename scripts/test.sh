#!/usr/bin/env bash
# Installs, builds, starts the test databases and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
export LANG=C.UTF-8 LC_ALL=C.UTF-8
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/testdb.sh start "$BUILD_DIR/testenv"
TESTENV=$(realpath "$BUILD_DIR/testenv")
trap 'bash "$ROOT/scripts/testdb.sh" stop "$TESTENV"' EXIT
export ZARN_TESTENV=$TESTENV
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" "$@"
