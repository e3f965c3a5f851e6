#!/usr/bin/env bash
# Builds the core, the engine and their tests (no Qt) with the address and undefined-behaviour
# sanitizers into ./build-sanitize (or $SANITIZE_BUILD_DIR) and runs those tests. Any report
# fails the run. The UI tests run in the ordinary build (scripts/test.sh): under the sanitizers
# the whole suite would not fit CI's time on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${SANITIZE_BUILD_DIR:-build-sanitize}
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLOTVN_WERROR=ON \
  -DORLOTVN_SANITIZE=ON -DORLOTVN_BUILD_UI=OFF -DORLOTVN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" --parallel "$jobs"
# Leaks are reported too; the suppressions name only libraries outside this project.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/sanitizer-suppressions.txt:print_suppressions=0}
dbus-run-session -- ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 900
