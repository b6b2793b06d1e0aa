# Sourced by the demo's scripted walks (scripts/demo-walk.sh, scripts/demo-outage.sh): starts the
# station in $BIN, logs in as the first user with $DEMO_MANAGER_PASSWORD, and sets `pid` (the
# station) and `main` (its main window); the station is ended when the walk ends.
#
# Without a window manager the main window is not activated again after a modal dialog closes,
# so a walk gives it the focus (focus_main) before each key of the main window.

focus_main() {
  xdotool windowfocus --sync "$main" 2>/dev/null || true
  sleep 0.3
}

start_station_and_login() {
  cd "$BIN"
  ./Qorvel & pid=$!
  trap 'kill $pid 2>/dev/null || true; sleep 1; kill -9 $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT
  # The login window (first user preselected): Tab to the password field, the password, Enter.
  local wid
  wid=$(timeout 30 xdotool search --sync --name '^Password$' | head -n 1)
  sleep 1
  xdotool windowfocus --sync "$wid" key Tab
  xdotool type --delay 50 "$DEMO_MANAGER_PASSWORD"
  xdotool key Return
  sleep "${1:-5}"
  main=$(timeout 20 xdotool search --sync --name '^Dispatcher' | head -n 1)
  focus_main
}
