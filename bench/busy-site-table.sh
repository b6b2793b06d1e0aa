#!/usr/bin/env bash
# Measures the order list with the orders of a busy site (bench/busy-site.sql, 30 days) for each
# count given (default 1000 10000 20000 100000) and prints the README's performance table:
# the first list (a rebuild on the window's thread), the window thread's time per timer refresh
# (the reading runs on a worker) and the resident memory after 10 timer refreshes.
#   bench/busy-site-table.sh [ORDERS...]      (build first: scripts/build.sh orderlist_table)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000 20000 100000)
echo "| Orders in the period | Load | Timer refresh (window's thread) | Memory after 10 refreshes |"
echo "|---|---|---|---|"
for n in "${counts[@]}"; do
  "$BUILD_DIR/bin/orderlist_table" "$n"
done
