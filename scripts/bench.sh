#!/usr/bin/env bash
# Builds and runs every benchmark of bench/; each prints as its last line
# "NAME ratio R limit L". Prints a summary of those lines and fails when a ratio exceeds its
# limit. Extra arguments go to every benchmark (e.g. --benchmark_min_time=...).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"

summary=()
failed=0
shopt -s nullglob
for b in "$BUILD_DIR"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  out="$("$b" "$@" | tee >(cat >&2) | tail -n 1)" || { echo "bench: $(basename "$b") failed" >&2; failed=1; continue; }
  summary+=("$out")
  ratio="$(awk '{print $3}' <<<"$out")"
  limit="$(awk '{print $5}' <<<"$out")"
  if awk -v r="$ratio" -v l="$limit" 'BEGIN { exit !(r > l) }'; then
    echo "bench: $(basename "$b") is over its limit" >&2
    failed=1
  fi
done
echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
