#!/usr/bin/env bash
# Two real stations on one server database, as a site runs them, under Xvfb with screenshots.
#
#   scripts/two-stations.sh        (no display needed; screenshots in build/two-stations/shots)
#
# It starts a Firebird server of its own (the installed /usr/sbin/firebird on a free loopback
# port, with its own root folder, lock folder and copy of the security database: the shared test
# server on 3050 is never touched), makes the demo database on it, starts the cash-server
# simulator, and two station processes (-DOUBLE), each from a program folder of its own, both
# logged in as Anna Petrova and refreshing every 3 s. Then:
#   1. both open "Change of order status" (Shift+F9) on order 1391 (status 6, being edited);
#      station B saves first, station A saves after it: A says "The order was changed at another
#      station" and sends nothing;
#   2. the database server is stopped: each station shows one warning in its status bar and
#      keeps its rows; a command started at A is refused at once;
#   3. the server is started again: the warning goes by itself and the lists are read again.
# A screenshot of the screen after each step; the stations' log lines about the database, the
# order's status in the database and which station asked the cash server are printed at the end.
# Everything it starts is stopped when it ends.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR

# ---- build, then the whole run again under a display of its own --------------------------------
if [ -z "${TWO_STATIONS_XVFB:-}" ]; then
  "$ROOT/scripts/install-deps.sh"
  "$ROOT/scripts/build.sh" Qorvel dlvdb vx7sim
  export TWO_STATIONS_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1700x24" bash "${BASH_SOURCE[0]}" "$@"
fi

BIN="$BUILD_DIR/bin"
OUT="$BUILD_DIR/two-stations"
SHOTS="$OUT/shots"
PASSWORD_FILE="${DSP_FB_PASSWORD_FILE:-/etc/firebird/3.0/SYSDBA.password}"
FB_PROGRAM="${DSP_FB_SERVER_PROGRAM:-/usr/sbin/firebird}"
FB_INSTALLED="${DSP_FB_ROOT:-/usr/lib/x86_64-linux-gnu/firebird/3.0}"
FB_SECURITY="${DSP_FB_SECURITY_DB:-/var/lib/firebird/3.0/system/security3.fdb}"
MANAGER_PASSWORD="${DEMO_MANAGER_PASSWORD:-1}"
ORDER_NUM=1391

rm -rf "$OUT"
mkdir -p "$SHOTS" "$OUT/fb/lock" "$OUT/db"

cleanup_steps=()
cleanup() {
  for ((i = ${#cleanup_steps[@]} - 1; i >= 0; i--)); do eval "${cleanup_steps[$i]}" || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say() { echo "two-stations: $*"; }
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# ---- the database server of this run ------------------------------------------------------------
# The installed server's folder linked into a root of its own, with its own copy of the security
# database (two servers must never share one), as the restart tests lay it out.
FB_ROOT="$OUT/fb/root"
mkdir -p "$FB_ROOT/intl"
for entry in "$FB_INSTALLED"/*; do
  name="$(basename "$entry")"
  case "$name" in
    firebird.conf | databases.conf) ;;
    intl)
      for f in "$entry"/*; do
        if [ "$(basename "$f")" = fbintl.conf ]; then
          sed "s|\$(root)|$FB_ROOT|g" "$f" >"$FB_ROOT/intl/fbintl.conf"
        else
          cp "$f" "$FB_ROOT/intl/"
        fi
      done
      ;;
    *) ln -s "$entry" "$FB_ROOT/$name" ;;
  esac
done
cp "$FB_SECURITY" "$FB_ROOT/security3.fdb"
chmod 600 "$FB_ROOT/security3.fdb"
{ cat "$FB_INSTALLED/firebird.conf"; printf '\nSecurityDatabase = %s\n' "$FB_ROOT/security3.fdb"; } >"$FB_ROOT/firebird.conf"
printf 'security.db = %s\n{\n\tRemoteAccess = false\n}\n' "$FB_ROOT/security3.fdb" >"$FB_ROOT/databases.conf"

FB_PORT="$(free_port)"
[ "$FB_PORT" != 3050 ] || FB_PORT="$(free_port)"
fb_pid=""
fb_start() {
  FIREBIRD="$FB_ROOT" FIREBIRD_LOCK="$OUT/fb/lock" "$FB_PROGRAM" -p "$FB_PORT" >>"$OUT/fb/server.log" 2>&1 </dev/null &
  fb_pid=$!
  for _ in $(seq 100); do
    listening "$FB_PORT" && return 0
    kill -0 "$fb_pid" 2>/dev/null || break
    sleep 0.2
  done
  say "the database server did not start:"; tail -n 20 "$OUT/fb/server.log"; return 1
}
fb_stop() {
  [ -n "$fb_pid" ] || return 0
  kill -TERM "$fb_pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$fb_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$fb_pid" 2>/dev/null || true
  wait "$fb_pid" 2>/dev/null || true
  fb_pid=""
}
cleanup_steps+=("fb_stop")
fb_start
say "database server on 127.0.0.1:$FB_PORT (pid $fb_pid)"

ISC_USER=SYSDBA
ISC_PASSWORD="$(sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$PASSWORD_FILE")"
export ISC_USER ISC_PASSWORD
DB="127.0.0.1/$FB_PORT:$OUT/db/two.fdb"
"$BIN/dlvdb" init "$DB" --demo --charset WIN1251 >"$OUT/dlvdb.log" 2>&1 || { cat "$OUT/dlvdb.log"; exit 1; }

# ---- the cash-server simulator ------------------------------------------------------------------
VX_PORT="$(free_port)"
"$BIN/vx7sim" --port "$VX_PORT" --demo >"$OUT/vx7sim.log" 2>&1 &
sim_pid=$!
cleanup_steps+=("kill $sim_pid 2>/dev/null; wait $sim_pid 2>/dev/null")
for _ in $(seq 50); do
  grep -q listening "$OUT/vx7sim.log" 2>/dev/null && break
  kill -0 "$sim_pid" 2>/dev/null || { say "vx7sim did not start:"; cat "$OUT/vx7sim.log"; exit 1; }
  sleep 0.1
done

# ---- two program folders ------------------------------------------------------------------------
# Each station has its own folder (settings, layouts, log), one above the other on the screen.
USER_SCRAMBLED="$(echo "$ISC_USER" | "$BIN/Qorvel" --scramble)"
PASSWORD_SCRAMBLED="$(echo "$ISC_PASSWORD" | "$BIN/Qorvel" --scramble)"
set_setting() { # FILE SECTION KEY VALUE (the key is in the sample file)
  awk -v s="[$2]" -v k="$3" -v v="$4" '
    /^\[/ { insec = (tolower($0) == tolower(s)) }
    insec && tolower($0) ~ "^" tolower(k) "=" { print k "=" v; next }
    { print }' "$1" >"$1.tmp" && mv "$1.tmp" "$1"
}
make_station() { # NAME TOP
  local dir="$OUT/station-$1" ini="$OUT/station-$1/VIRudedo.ini"
  mkdir -p "$dir"
  # The station with what it reads from its folder (request templates, reports, settings); not
  # the tests, the other programs, logs or layouts of other runs.
  for entry in "$BIN"/*; do
    case "$(basename "$entry")" in
      test_* | fuzz_* | screenshots | LogXMLS | *.LOG | PSGrid.ini | dxBars.ini) ;;
      cssim | dlvdb | dlvreport | dlvsync | vx7call | vx7sim) ;;
      *) cp -r "$entry" "$dir/" ;;
    esac
  done
  set_setting "$ini" Main inState 0
  set_setting "$ini" Main inLeft 0
  set_setting "$ini" Main inTop "$2"
  set_setting "$ini" Main inWidth 1280
  set_setting "$ini" Main inHeight 830
  set_setting "$ini" Servers stDBServer "$DB"
  set_setting "$ini" Servers dbuname "$USER_SCRAMBLED"
  set_setting "$ini" Servers dbpass "$PASSWORD_SCRAMBLED"
  set_setting "$ini" Servers stDefCharSet WIN1251
  set_setting "$ini" Servers stVXServer 127.0.0.1
  set_setting "$ini" Servers inVXPort "$VX_PORT"
  set_setting "$ini" "Update Timer" boEnabled_upd 1
  set_setting "$ini" "Update Timer" tiInterval_upd 00:00:03
  set_setting "$ini" "Auto Produce" boEnabled_ap 0
  set_setting "$ini" "Auto SendExp" boEnabled_ase 0
  set_setting "$ini" Settings boUseCallCenter 0
  set_setting "$ini" Settings boDistributedDB 0
}
make_station a 0
make_station b 850
# The database password (scrambled, not encrypted) leaves the folders with the run.
cleanup_steps+=("sed -i '/^dbpass=/d' '$OUT/station-a/VIRudedo.ini' '$OUT/station-b/VIRudedo.ini'")

# ---- the stations -------------------------------------------------------------------------------
shot() { # NAME: the whole screen
  sleep 1
  import -window root "$SHOTS/$1.png"
  say "screenshot $SHOTS/$1.png"
}
focus() { xdotool windowfocus --sync "$1" 2>/dev/null || true; sleep 0.4; }
window_of() { # PID TITLE-REGEX: the newest visible window of the process with that title
  local w=""
  for _ in $(seq 100); do
    w="$(xdotool search --onlyvisible --pid "$1" --name "$2" 2>/dev/null | tail -n 1 || true)"
    [ -n "$w" ] && break
    sleep 0.2
  done
  [ -n "$w" ] || { say "no window \"$2\" of process $1" >&2; return 1; }
  echo "$w"
}
start_station() { # NAME: starts it, logs in, sets the variable station_pid and main_window
  (cd "$OUT/station-$1" && exec env -u ISC_USER -u ISC_PASSWORD ./Qorvel -DOUBLE >"$OUT/station-$1.out" 2>&1) &
  station_pid=$!
  cleanup_steps+=("kill $station_pid 2>/dev/null; sleep 1; kill -9 $station_pid 2>/dev/null; wait $station_pid 2>/dev/null")
  local login
  login="$(window_of "$station_pid" '^Password$')"
  sleep 1
  focus "$login"
  xdotool key Tab
  xdotool type --delay 50 "$MANAGER_PASSWORD"
  xdotool key Return
  main_window="$(window_of "$station_pid" '^Dispatcher')"
  sleep 3
}
# Focuses the grid of a station and finds the order by its number (the grid searches as it is typed).
find_order() { # MAIN-WINDOW TOP
  focus "$1"
  xdotool mousemove 300 $(($2 + 400)) click 1
  sleep 0.5
  focus "$1"
  xdotool type --delay 80 "$ORDER_NUM"
  sleep 0.5
}
# "Change of order status" of the focused order, laid over the station's own window, with the
# first status ("Accepted") clicked; the window is left open. Prints its window.
open_change_status() { # PID MAIN-WINDOW TOP
  focus "$2"
  xdotool key shift+F9
  local dialog
  dialog="$(window_of "$1" '^Change of order status$')"
  xdotool windowmove "$dialog" 760 $(($3 + 130))
  sleep 0.5
  focus "$dialog"
  xdotool mousemove --window "$dialog" 30 74 click 1
  echo "$dialog"
}

close_error_box() { # PID: the station's error box, answered with Enter
  focus "$(window_of "$1" '^Error$')"
  xdotool key Return
  sleep 1
}

start_station a
a_pid=$station_pid a_main=$main_window
start_station b
b_pid=$station_pid b_main=$main_window
sleep 2
find_order "$a_main" 0
find_order "$b_main" 850
sleep 3
shot 01-both-stations

# 1. The race: both open the dialog on the same order; B saves first, then A.
a_dialog="$(open_change_status "$a_pid" "$a_main" 0)"
b_dialog="$(open_change_status "$b_pid" "$b_main" 850)"
shot 02-both-dialogs-open
focus "$b_dialog"
xdotool key Return
sleep 2
focus "$a_dialog"
xdotool key Return
sleep 2
shot 03-loser-at-station-a
close_error_box "$a_pid"
sleep 3
shot 04-after-the-race

# 2. The database server goes away.
fb_stop
say "database server stopped"
sleep 9
shot 05-connection-lost
# A command started now ("Send to the production", F6, for the order now accepted) is refused at once.
focus "$a_main"
xdotool key F6
sleep 2
shot 06-command-refused-while-down
close_error_box "$a_pid"

# 3. It comes back.
fb_start
say "database server started again"
sleep 10
shot 07-connection-back

kill "$a_pid" "$b_pid" 2>/dev/null || true
sleep 2
say "the stations' database lines:"
for s in a b; do
  grep -ih "database\|connection" "$OUT/station-$s/Qorvel.LOG" 2>/dev/null | sed "s/^/  $s: /" | tail -n 8 || true
done
say "order $ORDER_NUM in the database:"
echo "SELECT ORDER_NUM, STATUS FROM DLV_ORDERS WHERE ORDER_NUM = '$ORDER_NUM';" | isql-fb -q -ch WIN1251 "$DB" || true
# Each station keeps its last request of each kind in LogXMLS: only the winner asked the cash server.
for s in a b; do
  if [ -f "$OUT/station-$s/LogXMLS/Set_QSetStatus.xml" ]; then
    say "station $s sent a status request to the cash server"
  else
    say "station $s sent no status request to the cash server"
  fi
done
say "screenshots in $SHOTS"
