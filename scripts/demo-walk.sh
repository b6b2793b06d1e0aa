#!/usr/bin/env bash
# The demo's walk (scripts/demo.sh --walk runs it under Xvfb): logs in, then drives order 1381
# of today, waiting in status 1, through the dispatcher's day with the keyboard, as a dispatcher
# would: the row menu, F6 production (the automatic production timer then sets status 2), F7 send
# (the forwarder choice with the car following the forwarder, the departure time), F8 made (the
# return time), F9 to the back file (the delivery time), F12 the presence panel. A screenshot of
# the screen after each step goes to $WALK_DIR (walk-NN-step.png).
#
# Without a window manager the main window is not activated again after a modal dialog closes,
# so the walk gives it the focus before each key of the main window.
set -euo pipefail
: "${BIN:?}" "${WALK_DIR:?}" "${DEMO_MANAGER_PASSWORD:=1}"

shot() {
  sleep 1.5
  import -window root "$WALK_DIR/walk-$1.png"
  echo "walk: $1"
}
# shellcheck source=scripts/demo-station.sh
source "$(dirname "${BASH_SOURCE[0]}")/demo-station.sh"
start_station_and_login 5
shot 00-today
# Into the grid, then the order by its number (the grid finds the row as it is typed).
xdotool mousemove 300 300 click 1
sleep 0.5
xdotool type --delay 80 1381
shot 01-order-1381
xdotool key Return
shot 02-row-menu
xdotool key Escape
sleep 0.5
focus_main
xdotool key F6
sleep 8
shot 03-production
focus_main
xdotool key F7
sleep 2
shot 04-forwarder-choice
xdotool key Down Down
sleep 0.5
shot 05-forwarder-and-car
xdotool key Return
sleep 2
shot 06-departure-time
xdotool key Return
sleep 3
shot 07-sent
focus_main
xdotool key F8
sleep 2
shot 08-return-time
xdotool key Return
sleep 3
shot 09-made
focus_main
xdotool key F9
sleep 2
shot 10-to-the-back-file
xdotool key Return
sleep 3
shot 11-archived
focus_main
xdotool key F12
sleep 2
shot 12-presence-panel
