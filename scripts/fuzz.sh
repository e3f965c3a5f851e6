#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in the sanitizer tree ./build-sanitize (or
# $FUZZ_BUILD_DIR) and runs each one briefly: a fixed seed, its seed corpus fuzz/corpus/<name>/
# and a bound on runs and seconds, so a CI run is repeatable and short. A crash, leak, sanitizer report or hang fails
# the script; the input that caused it is kept in <build>/fuzz-artifacts/.
#
#   bash scripts/fuzz.sh                     every target, the CI bound
#   bash scripts/fuzz.sh dde_command_fuzz    one target
#   FUZZ_SECONDS=600 FUZZ_RUNS=-1 bash scripts/fuzz.sh layout_merge_fuzz   a longer hunt
#
# New inputs found on a run go to <build>/fuzz-work/<name>/, not into the tree; copy the ones
# worth keeping into fuzz/corpus/<name>/.
set -euo pipefail
cd "$(dirname "$0")/.."
# The same clang tree as the sanitizer tests: after scripts/sanitize.sh only the fuzz programs
# themselves are left to build.
build_dir=${FUZZ_BUILD_DIR:-${SANITIZE_BUILD_DIR:-build-sanitize}}
jobs=${JOBS:-$(nproc)}
runs=${FUZZ_RUNS:-20000}
seconds=${FUZZ_SECONDS:-20}
# Seconds one input may take before it counts as a hang; the third-party spreadsheet parsers
# under the sanitizers need several seconds for some inputs on a slow machine.
timeout=${FUZZ_TIMEOUT:-10}

source scripts/clang-tree.sh
configure_clang_tree "$build_dir"
cmake --build "$build_dir" --parallel "$jobs" --target fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:suppressions=$PWD/fuzz/asan-suppressions.txt}
# Leaks inside third-party libraries we cannot mend are listed (each with its reason) there.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan-suppressions.txt:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build_dir/fuzz-artifacts"
# One target a processor at a time: each keeps its own seed and bounds, so a run finds what it
# found alone, in a fraction of the time on a machine with several processors.
run_target() {
  local name=$1 work="$build_dir/fuzz-work/$1"
  mkdir -p "$work" "fuzz/corpus/$name"
  # The first directory takes new inputs; the tree's seed corpus is only read.
  if "$build_dir/fuzz/$name" -seed=1 -runs="$runs" -max_total_time="$seconds" -timeout="$timeout" \
       -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$build_dir/fuzz-artifacts/$name-" "$work" "fuzz/corpus/$name" \
       2>"$work.log"; then
    echo ok >"$work.status"
  else
    echo failed >"$work.status"
  fi
}
pids=()
for name in "${targets[@]}"; do
  rm -f "$build_dir/fuzz-work/$name.status"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$name" &
  pids+=($!)
done
wait "${pids[@]}" || true
failed=()
for name in "${targets[@]}"; do
  work="$build_dir/fuzz-work/$name"
  echo "== $name"
  if [ "$(cat "$work.status" 2>/dev/null)" != ok ]; then
    tail -n 60 "$work.log" >&2
    failed+=("$name")
  else
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$work.log" || true
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ok (${#targets[@]} targets)"
