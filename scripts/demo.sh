#!/usr/bin/env bash
# Installs what is missing, builds, and starts the station with the sample settings
# (share/VIRudedo.ini, laid beside the executable in build/bin).
# Without a display it runs under Xvfb for DEMO_SECONDS and saves a screenshot to
# build/demo/screenshot.png.
#
#   scripts/demo.sh --walk   walks one of today's waiting orders (number 1381) through the day
#                            under Xvfb with xdotool: production, send with a forwarder and his
#                            car, made, to the back file, the presence panel; a screenshot after
#                            each step in build/demo/walk/ (nothing to edit, no display needed).
#   scripts/demo.sh --outage the cash-server simulator stops for a minute during the day: the
#                            status bar's indicators say so (no error boxes from the timers), a
#                            command started meanwhile says what failed and what to do, and all
#                            comes back when the simulator does; screenshots in build/demo/outage/.
#
# It builds only the programs it runs (the tests are built by scripts/test.sh, the benchmarks
# by scripts/bench.sh).
#
# Each step that needs a service (database, cash-server simulator, ...) has its own marked
# block below; a step that starts a process adds its stop command to cleanup_steps.
set -euo pipefail
WALK=0
OUTAGE=0
for arg in "$@"; do
  case "$arg" in
    --walk) WALK=1 ;;
    --outage) OUTAGE=1 ;;
    *) echo "usage: scripts/demo.sh [--walk | --outage]" >&2; exit 2 ;;
  esac
done
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
"$ROOT/scripts/install-deps.sh"
# Only what the demo runs: the station, the database tool, the two simulators, the SMS plug-in
# and the files laid beside them.
"$ROOT/scripts/build.sh" Qorvel dlvdb vx7sim cssim sample_sendsms share_files

BIN="$BUILD_DIR/bin"
DEMO="$BUILD_DIR/demo"
SETTINGS="$BIN/VIRudedo.ini"
mkdir -p "$DEMO"

cleanup_steps=()
cleanup() {
  for step in "${cleanup_steps[@]}"; do eval "$step" || true; done
}
trap cleanup EXIT

# set_setting SECTION KEY VALUE: changes one key of the demo settings in place (the key must
# already be in the sample file).
set_setting() {
  local section="$1" key="$2" value="$3"
  awk -v s="[$section]" -v k="$key" -v v="$value" '
    /^\[/ { insec = (tolower($0) == tolower(s)) }
    insec && tolower($0) ~ "^" tolower(k) "=" { print k "=" v; next }
    { print }' "$SETTINGS" > "$SETTINGS.tmp" && mv "$SETTINGS.tmp" "$SETTINGS"
}

# ---- database ---------------------------------------------------------------------------------
# An embedded delivery database with the demo fortnight of the branch "Central", made afresh at
# every start: today's orders are placed just before the moment it is made (the simulator below
# places the same orders the same way), so the list of today always shows waiting work. Changes
# made in a demo run are therefore gone at the next start. The embedded engine needs no server
# and no password.
DEMO_DB="$DEMO/demo.fdb"
rm -f "$DEMO_DB"
"$BIN/dlvdb" init "$DEMO_DB" --demo --charset WIN1251
set_setting Servers stDBServer "$DEMO_DB"
set_setting Servers stDefCharSet WIN1251

# ---- cash-server simulator (127.0.0.1:2233, as in the sample settings) -----------------------
# vx7sim answers with the restaurants, people and orders of the demo database; its request and
# answer logs go to build/bin/LogXMLS, its own output to build/demo/vx7sim.log.
# Its process id is kept in build/demo/vx7sim.pid (the outage walk stops and starts it again).
"$BIN/vx7sim" --port 2233 --demo > "$DEMO/vx7sim.log" 2>&1 &
echo $! > "$DEMO/vx7sim.pid"
cleanup_steps+=("kill \$(cat '$DEMO/vx7sim.pid') 2>/dev/null")
for _ in $(seq 50); do
  grep -q "listening" "$DEMO/vx7sim.log" 2>/dev/null && break
  kill -0 "$(cat "$DEMO/vx7sim.pid")" 2>/dev/null || { echo "demo: vx7sim did not start:"; cat "$DEMO/vx7sim.log"; exit 1; }
  sleep 0.1
done
echo "demo: $(cat "$DEMO/vx7sim.log")"

# ---- CardSystem simulator (127.0.0.1:2255) ------------------------------------------------------
# cssim answers the holders of the demo database's clients (and two holders it does not know yet,
# 15 and 16) with their addresses, phones and e-mails; it checks the request signature with the
# values of the same settings file. Its output goes to build/demo/cssim.log.
set_setting Servers stCSServer 127.0.0.1
set_setting Servers inCSPort 2255
"$BIN/cssim" --port 2255 --demo --settings "$SETTINGS" > "$DEMO/cssim.log" 2>&1 &
CSSIM_PID=$!
cleanup_steps+=("kill $CSSIM_PID 2>/dev/null; wait $CSSIM_PID 2>/dev/null")
for _ in $(seq 50); do
  grep -q "listening" "$DEMO/cssim.log" 2>/dev/null && break
  kill -0 "$CSSIM_PID" 2>/dev/null || { echo "demo: cssim did not start:"; cat "$DEMO/cssim.log"; exit 1; }
  sleep 0.1
done
echo "demo: $(cat "$DEMO/cssim.log")"

# ---- the forwarder's SMS -------------------------------------------------------------------------
# The sample SMS plug-in (sim/sms) is laid into the program directory for the demo only; it appends
# each message and phone to build/demo/sms-outbox.txt. "EXP_SMS.TXT" (share/) is the template.
cp "$BUILD_DIR/sim/sms/libSendSMS.so" "$BIN/libSendSMS.so"
cleanup_steps+=("rm -f '$BIN/libSendSMS.so'")
export DSP_SMS_OUTBOX="$DEMO/sms-outbox.txt"
set_setting Settings boSendExpSMS 1

# ---- the station --------------------------------------------------------------------------------
# The manager who logs in (the simulator's demo people): Anna Petrova, cash-server password 1.
# Under Xvfb the demo types the password into the login window itself; on a display you do.
DEMO_MANAGER_PASSWORD="${DEMO_MANAGER_PASSWORD:-1}"
# Refresh the order list every few seconds, so the demo orders show soon after the login.
set_setting "Update Timer" tiInterval_upd 00:00:03
# Production follows the cash server: an order sent to the kitchen ("Production") reaches status 2
# within a few seconds, so a demo order can be driven by hand from status 1 to the back file.
set_setting "Auto Produce" boEnabled_ap 1
set_setting "Auto Produce" tiInterval_ap 00:00:05
# The branch's main station: the comparison thread runs and keeps DLV_ORDERS in step with the
# simulator's orders. An order placed on the simulator (POST /control/place, see README) shows
# in the grid by itself within a few seconds.
set_setting Settings boUseCallCenter 1
set_setting Settings boIsCenter 0
set_setting Settings boISMainSDisp 1
# The demo's forwarders are the simulator's employees of role 5 ("Forwarder") with their cars:
# Send offers them with their cars, and their phones take the SMS.
set_setting Settings stExpRoles 5
set_setting Settings boUse_CarList 1
# No packet transport runs between stations in the demo, so the distributed-database marks are
# off: a sent order does not turn "not received" once tiTimeForGetPacks has passed.
set_setting Settings boDistributedDB 0
DEMO_PLACE_URL="http://127.0.0.1:2233/control/place?state=1&client=11&address=111&name=WEB-1&zone=1&zoneName=Centre&dish=Borscht&price=25000"
# The settings check, said plainly: "settings: no errors" or the list of what is wrong.
"$BIN/Qorvel" --check-settings "$SETTINGS" --summary || true

# A scripted walk's window: at a known place and size (1280 wide), the grid and bar layouts as
# shipped.
walk_window() {
  set_setting Main inState 0
  set_setting Main inLeft 0
  set_setting Main inTop 0
  set_setting Main inWidth 1280
  set_setting Main inHeight 990
  rm -f "$BIN/PSGrid.ini" "$BIN/dxBars.ini"
}

# The station runs in its program directory: "PSGrid.ini" and "EXP_SMS.TXT" are looked up there.
cd "$BIN"
if [ "$OUTAGE" = 1 ]; then
  walk_window
  OUTAGE_DIR="$DEMO/outage"
  rm -rf "$OUTAGE_DIR"
  mkdir -p "$OUTAGE_DIR"
  export DEMO_MANAGER_PASSWORD OUTAGE_DIR BIN DEMO DEMO_PLACE_URL
  echo "demo: the cash server stops for a minute, screenshots in $OUTAGE_DIR"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$ROOT/scripts/demo-outage.sh"
  echo "demo: outage screenshots:"
  ls "$OUTAGE_DIR"
  echo "demo: station log $BIN/Qorvel.LOG:"
  tail -n 12 "$BIN/Qorvel.LOG" || true
elif [ "$WALK" = 1 ]; then
  walk_window
  WALK_DIR="$DEMO/walk"
  rm -rf "$WALK_DIR"
  mkdir -p "$WALK_DIR"
  export DEMO_MANAGER_PASSWORD WALK_DIR BIN
  echo "demo: the walk of order 1381, screenshots in $WALK_DIR"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$ROOT/scripts/demo-walk.sh"
  echo "demo: walk screenshots:"
  ls "$WALK_DIR"
  echo "demo: order 1381 in the database after the walk:"
  echo "SELECT ORDER_NUM, STATUS, EXPEDITOR_NAME, CAR_ID, PAYED_SUMM FROM DLV_ORDERS WHERE ORDER_NUM = '1381';" \
    | isql-fb -q -ch WIN1251 "$DEMO_DB" || true
  echo "demo: station log $BIN/Qorvel.LOG:"
  tail -n 8 "$BIN/Qorvel.LOG" || true
elif [ -z "${DISPLAY:-}" ]; then
  echo "demo: no display, running under Xvfb for ${DEMO_SECONDS:-8} seconds"
  export DEMO_MANAGER_PASSWORD
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "
    '$BIN/Qorvel' & pid=\$!
    # The login window (first user preselected): Tab to the password field, the password, Enter.
    wid=\$(timeout 30 xdotool search --sync --name '^Password\$' | head -n 1)
    if [ -n \"\$wid\" ]; then
      sleep 1
      xdotool windowfocus --sync \"\$wid\" key Tab
      xdotool type --delay 50 \"\$DEMO_MANAGER_PASSWORD\"
      xdotool key Return
    else
      echo 'demo: the login window did not appear'
    fi
    # A new order taken at a cash station while the station runs: the comparison thread brings it in.
    sleep 2
    curl -s -d '' '$DEMO_PLACE_URL' && echo ' <- demo: order placed on the simulator'
    sleep ${DEMO_SECONDS:-8}
    import -window root '$DEMO/screenshot.png' || true
    kill \$pid 2>/dev/null || true
    sleep 1
    kill -9 \$pid 2>/dev/null || true
    wait \$pid 2>/dev/null || true"
  echo "demo: screenshot saved to $DEMO/screenshot.png"
  echo "demo: station log $BIN/Qorvel.LOG:"
  tail -n 8 "$BIN/Qorvel.LOG" || true
else
  echo "demo: place a new order on the simulator with: curl -d '' '$DEMO_PLACE_URL'"
  "$BIN/Qorvel"
fi
