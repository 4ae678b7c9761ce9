#!/usr/bin/env bash
# Installs, builds, starts the test databases and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
export LANG=C.UTF-8 LC_ALL=C.UTF-8
die() { echo "test.sh: $*" >&2; exit 1; }
bash scripts/build.sh || die "installing the packages or building failed (see the messages above)"
BUILD_DIR=${BUILD_DIR:-build}
TESTENV=$(realpath -m "$BUILD_DIR/testenv")
# Stops the cluster on every way out, also when starting it failed half-way. A server that cannot
# be stopped (it is still running) fails the run; the tests' own outcome stands otherwise.
on_exit() {
  local rc=$?
  if ! bash "$ROOT/scripts/testdb.sh" stop "$TESTENV"; then
    echo "test.sh: the test database server is still running (see above)" >&2
    [ "$rc" -ne 0 ] || rc=1
  fi
  exit "$rc"
}
trap on_exit EXIT
bash scripts/testdb.sh start "$TESTENV" || die "the test databases did not start (see the messages above)"
export ZARN_TESTENV=$TESTENV
cd "$BUILD_DIR"
ctest --output-on-failure -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@" \
  || die "some tests failed: their output and the list of failed tests are above"
