#!/usr/bin/env bash
# Installs the packages, then configures and builds into build/ (BUILD_DIR overrides; the usual
# CMAKE_BUILD_PARALLEL_LEVEL limits the parallel jobs).
set -euo pipefail
cd "$(dirname "$0")/.."
die() { echo "build.sh: $*" >&2; exit 1; }
bash scripts/install-deps.sh || die "the packages could not be installed (see the messages above)"
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_EXTRA:-} \
  || die "configuring failed (see the messages above)"
cmake --build "$BUILD_DIR" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
  || die "compiling failed (see the messages above)"
