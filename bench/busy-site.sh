#!/usr/bin/env bash
# Makes a delivery database with the orders of a busy site (bench/busy-site.sql):
#   bench/busy-site.sh DATABASE ORDERS [DAYS]      (DAYS defaults to 30)
# DATABASE is a new file (embedded engine) or host[/port]:path; ISC_USER / ISC_PASSWORD as for
# dlvdb. Uses build/bin/dlvdb (or $BUILD_DIR/bin/dlvdb) and isql-fb.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
[ $# -ge 2 ] || { echo "usage: $0 DATABASE ORDERS [DAYS]" >&2; exit 2; }
db="$1" orders="$2" days="${3:-30}"
[[ "$orders" =~ ^[0-9]+$ && "$days" =~ ^[1-9][0-9]*$ ]] || { echo "ORDERS and DAYS are whole numbers" >&2; exit 2; }
"$BUILD_DIR/bin/dlvdb" init "$db"
{
  sed -e "s/{ORDERS}/$orders/g" -e "s/{DAYS}/$days/g" "$ROOT/bench/busy-site.sql"
  echo "COMMIT;"
} | isql-fb -q -ch UTF8 -user "${ISC_USER:-SYSDBA}" ${ISC_PASSWORD:+-password "$ISC_PASSWORD"} "$db"
echo "$db: $orders orders over $days days"
