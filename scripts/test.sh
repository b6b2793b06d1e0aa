#!/usr/bin/env bash
# Installs what is missing, builds, starts the services the tests need (a private Firebird
# server on loopback), and runs every test with CTest; tests that need a display run under Xvfb.
# Extra arguments go to ctest (e.g. scripts/test.sh -L db).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR

"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"

cleanup_steps=()
cleanup() {
  for step in "${cleanup_steps[@]}"; do eval "$step" || true; done
}
trap cleanup EXIT

# Services for the tests (each script may add a step to cleanup_steps).
for svc in "$ROOT"/scripts/services/*.sh; do
  [ -f "$svc" ] && source "$svc"
done

cd "$BUILD_DIR"
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure --timeout 600 -j"${TEST_JOBS:-2}" "$@"
