# Sourced by scripts/sanitize.sh and scripts/fuzz.sh: the one clang tree that both build, with
# the address and undefined-behaviour sanitizers and the fuzzer's coverage on every library, so
# that the sanitizer tests and the fuzz targets share their objects. -O1 and line tables only:
# a report still names file and line, at a fraction of full debug information's cost.
configure_clang_tree() {
  CC=${FUZZ_CC:-clang} CXX=${FUZZ_CXX:-clang++} cmake -S . -B "$1" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -gline-tables-only" \
    -DCMAKE_C_FLAGS_RELEASE="-O1 -gline-tables-only" -DORLOTVN_WERROR=ON \
    -DORLOTVN_SANITIZE=ON -DORLOTVN_FUZZ=ON -DORLOTVN_BUILD_UI="${SANITIZE_UI:-ON}" \
    -DORLOTVN_BUILD_TESTS=ON -DORLOTVN_BUILD_BENCH=OFF >/dev/null
}
