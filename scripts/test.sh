#!/usr/bin/env bash
# Sets everything up, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check-core-no-qt.sh
BUILD_DIR=${BUILD_DIR:-build} bash scripts/build.sh -DORLOTVN_WERROR=ON
jobs=${JOBS:-$(nproc)}
# D-Bus tests need a session bus; the whole run gets a private one.
dbus-run-session -- ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$jobs" --timeout 600
