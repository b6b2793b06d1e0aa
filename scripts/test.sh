#!/usr/bin/env bash
# Installs what is missing, builds, starts the services the tests need (a private Firebird
# server on loopback), and runs every test with CTest; tests that need a display run under Xvfb.
# Extra arguments go to ctest (e.g. scripts/test.sh -L db).
# Whatever the run started and left behind (a server, a display, a stray child of a test) is
# ended at the close, so the run never outlives its own output.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR

stamp() { echo "test.sh: $* ($(date -u +%H:%M:%S))"; }

# Every process of this run carries the mark in its environment; the close ends those still there.
DSP_TEST_RUN="$$-$(date +%s%N)"
export DSP_TEST_RUN

# Processes of this run that still exist, leaving out this shell and its ancestors.
leftovers() {
  local keep=" $$ " p=$$
  while [ "$p" -gt 1 ] 2>/dev/null; do
    p="$(awk '/^PPid:/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 1)"
    keep+="$p "
  done
  local f pid
  for f in $(grep -lzx "DSP_TEST_RUN=$DSP_TEST_RUN" /proc/[0-9]*/environ 2>/dev/null); do
    pid="${f#/proc/}"
    pid="${pid%/environ}"
    case "$keep" in *" $pid "*) continue ;; esac
    echo "$pid"
  done
}

end_leftovers() {
  local pids pid
  pids="$(leftovers)"
  [ -z "$pids" ] && return 0
  for pid in $pids; do
    echo "test.sh: ending a process left behind: $pid $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | cut -c1-200)"
    kill -TERM "$pid" 2>/dev/null || true
  done
  for _ in $(seq 1 50); do
    pids="$(leftovers)"
    [ -z "$pids" ] && return 0
    sleep 0.2
  done
  for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
}

# The tests that skipped themselves, each with the reason it gave (GoogleTest's "Skipped" line and
# the message under it), read from CTest's log of the run.
print_skipped() {
  local log="$1"
  [ -f "$log" ] || return 0
  awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); reason = ""; grab = 0; next }
    grab && /^\[/ { grab = 0 }
    grab && NF { reason = reason (reason == "" ? "" : " ") $0 }
    /: Skipped$/ { grab = 1; next }
    /^\[  SKIPPED \]/ && name != "" { skipped[name] = reason == "" ? "(no reason given)" : reason }
    END {
      n = 0
      for (t in skipped) n++
      if (n == 0) { print "test.sh: no test was skipped"; exit }
      print "test.sh: " n " skipped test(s):"
      for (t in skipped) print "  " t ": " skipped[t]
    }' "$log"
}

cleanup_steps=()
cleanup() {
  local rc=$?
  for step in "${cleanup_steps[@]}"; do eval "$step" || true; done
  end_leftovers || true
  stamp "finished with exit code $rc"
}
trap cleanup EXIT

stamp "installing what is missing"
"$ROOT/scripts/install-deps.sh" </dev/null
stamp "building"
"$ROOT/scripts/build.sh" </dev/null

# Services for the tests (each script may add a step to cleanup_steps).
for svc in "$ROOT"/scripts/services/*.sh; do
  [ -f "$svc" ] && source "$svc"
done

stamp "running the tests"
cd "$BUILD_DIR"
export QT_QPA_PLATFORM=xcb
set +e
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure --timeout 600 -j"${TEST_JOBS:-2}" "$@" </dev/null
rc=$?
set -e
stamp "tests ended"
print_skipped Testing/Temporary/LastTest.log
exit $rc
