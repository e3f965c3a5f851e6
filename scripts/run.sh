#!/usr/bin/env bash
# Sets everything up, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The same compiler flags as scripts/test.sh, so that one build tree serves both commands.
bash scripts/build.sh -DORLOTVN_BUILD_TESTS=OFF -DORLOTVN_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1
exec ./build/bin/orlotvn "$@"
