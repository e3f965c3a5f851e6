#!/usr/bin/env bash
# Writes CTest's resource file for the build tree $1 and prints its path: one "desktops" slot a
# processor (TEST_DESKTOPS sets another number). A test that starts an X server with programs on
# it takes a slot (cmake/OrlotvnTargets.cmake), so that no more desktops run at once than the
# processors can keep answering, while the plain tests fill the other jobs.
set -euo pipefail
build_dir=${1:?build directory}
desktops=${TEST_DESKTOPS:-$(nproc)}
spec="$(cd "$build_dir" && pwd)/test-resources.json"
printf '{"version": {"major": 1, "minor": 0}, "local": [{"desktops": [{"id": "0", "slots": %d}]}]}\n' \
  "$desktops" > "$spec"
echo "$spec"
