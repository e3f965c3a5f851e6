#!/usr/bin/env bash
# Sets everything up, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh -DORLOTVN_BUILD_TESTS=OFF -DORLOTVN_BUILD_BENCH=OFF
exec ./build/bin/orlotvn "$@"
