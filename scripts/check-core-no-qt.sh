#!/usr/bin/env bash
# Core folders run without a window system: no Qt header may be included outside ui/, tests,
# app, bench and tools.
set -euo pipefail
cd "$(dirname "$0")/.."
offenders=$(git ls-files -- '*.h' '*.hpp' '*.cpp' '*.cc' \
  | grep -Ev '(^|/)(ui|tests|app|bench|tools)/' \
  | xargs -r grep -lE '#[[:space:]]*include[[:space:]]*[<"]Q[A-Za-z]+' || true)
if [ -n "$offenders" ]; then
  echo "Core files include Qt headers:" >&2
  echo "$offenders" >&2
  exit 1
fi
echo "core-no-qt: ok"
