#!/usr/bin/env bash
# The demo's outage walk (scripts/demo.sh --outage runs it under Xvfb): logs in, then stops the
# cash-server simulator for a minute during the day. The status bar's indicators say the cash
# server is down (and the new orders with it) while the automatic timers keep failing quietly:
# no error box appears unless the dispatcher starts a command, which then says what failed and
# what to do. The simulator comes back and so do the indicators. A screenshot of each moment
# goes to $OUTAGE_DIR (outage-NN-moment.png); the walk prints how many error boxes the timers
# showed (none is right).
set -euo pipefail
: "${BIN:?}" "${OUTAGE_DIR:?}" "${DEMO:?}" "${DEMO_MANAGER_PASSWORD:=1}"

shot() {
  sleep 1.5
  import -window root "$OUTAGE_DIR/outage-$1.png"
  echo "outage: $1"
}
error_boxes() {
  xdotool search --onlyvisible --name '^Error$' 2>/dev/null | wc -l
}
start_sim() {
  "$BIN/vx7sim" --port 2233 --demo >> "$DEMO/vx7sim.log" 2>&1 &
  echo $! > "$DEMO/vx7sim.pid"
}

# shellcheck source=scripts/demo-station.sh
source "$(dirname "${BASH_SOURCE[0]}")/demo-station.sh"
start_station_and_login 8
shot 00-working

# The cash server goes away.
kill "$(cat "$DEMO/vx7sim.pid")"
stopped=$(date +%s)
echo "outage: the cash-server simulator stopped at $(date +%H:%M:%S)"
sleep 15
shot 01-cash-server-down
timer_boxes=$(error_boxes)

# A command the dispatcher starts meanwhile: Production of order 1381 says what failed.
xdotool mousemove 300 300 click 1
sleep 0.5
xdotool type --delay 80 1381
focus_main
xdotool key F6
sleep 3
shot 02-command-during-outage
command_boxes=$(error_boxes)
xdotool key Return
sleep 1

# The rest of the minute, the timers still failing quietly.
while [ $(( $(date +%s) - stopped )) -lt 60 ]; do sleep 2; done
shot 03-a-minute-later
late_boxes=$(error_boxes)

start_sim
echo "outage: the cash-server simulator is back at $(date +%H:%M:%S)"
sleep 15
focus_main
shot 04-back
echo "outage: error boxes from the timers during the outage: $timer_boxes, at its end: $late_boxes (0 is right)"
echo "outage: error boxes after the dispatcher's own command: $command_boxes (1 is right)"
