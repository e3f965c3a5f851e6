#!/usr/bin/env bash
# Builds the whole program and its tests with clang and the address and undefined-behaviour
# sanitizers into ./build-sanitize (or $SANITIZE_BUILD_DIR; the tree scripts/fuzz.sh builds its
# targets in too) and runs every test there: the core and engine
# tests, and the window tests on the offscreen platform with a private session bus. Any report
# (a bad read or write, a use after free, undefined behaviour, a leak in our code) fails the run.
# SANITIZE_UI=OFF builds and runs the core alone, as a build without Qt does.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${SANITIZE_BUILD_DIR:-build-sanitize}
jobs=${JOBS:-$(nproc)}
source scripts/clang-tree.sh
configure_clang_tree "$build_dir"
cmake --build "$build_dir" --parallel "$jobs"
# Leaks are reported too; the suppressions name only libraries outside this project, each with
# the report that showed it. The faults of third-party readers on crafted files, which the fuzz
# run meets too, are listed once, in fuzz/asan-suppressions.txt.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:suppressions=$PWD/fuzz/asan-suppressions.txt}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/sanitizer-suppressions.txt:print_suppressions=0}
export QT_QPA_PLATFORM=offscreen
# Two tests a processor, as in scripts/test.sh: most of a test's time is a wait.
test_jobs=${TEST_JOBS:-$((2 * $(nproc)))}
# No more tests on a desktop of their own than processors, as in scripts/test.sh.
resources=$(bash scripts/test-resources.sh "$build_dir")
dbus-run-session -- ctest --test-dir "$build_dir" --output-on-failure -j "$test_jobs" --timeout 900 \
  --resource-spec-file "$resources"
