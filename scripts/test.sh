#!/usr/bin/env bash
# Sets everything up, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check-core-no-qt.sh
# No debug information and -O1: nobody debugs this build, and the compile is most of the time.
# The benchmarks are built where speed is measured, optimised in a tree of their own (README).
BUILD_DIR=${BUILD_DIR:-build} bash scripts/build.sh -DORLOTVN_WERROR=ON -DORLOTVN_BUILD_TESTS=ON \
  -DORLOTVN_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 \
  -DCMAKE_C_FLAGS_RELEASE=-O1
# Most tests wait (for another program, a display, a timer) far longer than they compute: two
# tests a processor keep the processors busy. TEST_JOBS sets another number.
test_jobs=${TEST_JOBS:-$((2 * $(nproc)))}
# No more tests on a desktop of their own (an X server with programs on it) than processors.
resources=$(bash scripts/test-resources.sh "${BUILD_DIR:-build}")
# D-Bus tests need a session bus; the whole run gets a private one.
dbus-run-session -- ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$test_jobs" --timeout 600 \
  --resource-spec-file "$resources"
