#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds and starts the workstation; arguments
# go to the program (an access word, "-WORD").
#
# The program and the simulator are built in a folder of their own, build-start/
# (or $START_BUILD_DIR), without the tests and benchmarks: the first start builds
# only what it runs, and never competes with or invalidates the test build in
# build/. It is configured only once; later starts only let ninja check it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${START_BUILD_DIR:-build-start}
bash scripts/install-deps.sh
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DKORD4_TESTS=OFF -DKORD4_BENCH=OFF >/dev/null
fi
ninja -C "$BUILD_DIR" kord4_app kord4 kord4-sim
exec "$BUILD_DIR/ui/kord4" "$@"
