#!/usr/bin/env bash
# Installs what is missing, builds, and starts the station with the sample settings.
# Without a display it runs under Xvfb and saves a screenshot to build/demo/screenshot.png.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"

BIN="$BUILD_DIR/bin"
DEMO="$BUILD_DIR/demo"
mkdir -p "$DEMO"

if [ -z "${DISPLAY:-}" ]; then
  echo "demo: no display, running under Xvfb for ${DEMO_SECONDS:-8} seconds"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "
    '$BIN/Qorvel' & pid=\$!
    sleep ${DEMO_SECONDS:-8}
    import -window root '$DEMO/screenshot.png' || true
    kill \$pid 2>/dev/null || true
    wait \$pid 2>/dev/null || true"
  echo "demo: screenshot saved to $DEMO/screenshot.png"
else
  exec "$BIN/Qorvel"
fi
