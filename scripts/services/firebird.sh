# Sourced by scripts/test.sh before the tests run: makes sure a Firebird server listens on
# loopback and tells the tests where it is.
#   DSP_FB_HOST, DSP_FB_PORT    the server (default 127.0.0.1:3050)
#   DSP_FB_PASSWORD_FILE        where the installed server keeps the SYSDBA password
# A server that already listens there is used as it is; otherwise the installed server
# program is started with a private lock folder (no systemd needed) and stopped again when
# the tests end (through the cleanup_steps array of scripts/test.sh). Needs root or the
# firebird user, as the installed server does.

export DSP_FB_HOST="${DSP_FB_HOST:-127.0.0.1}"
export DSP_FB_PORT="${DSP_FB_PORT:-3050}"
export DSP_FB_PASSWORD_FILE="${DSP_FB_PASSWORD_FILE:-/etc/firebird/3.0/SYSDBA.password}"

dsp_fb_listening() {
  (exec 3<>"/dev/tcp/$DSP_FB_HOST/$DSP_FB_PORT") 2>/dev/null
}

# Stops the private server: TERM, up to 20 s to shut down, then KILL.
dsp_fb_running() {
  [ -r "/proc/$1/stat" ] && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]
}
dsp_fb_stop() {
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 1 100); do
    dsp_fb_running "$1" || break
    sleep 0.2
  done
  if dsp_fb_running "$1"; then
    echo "firebird: the private server did not stop in 20 s; killed"
    kill -KILL "$1" 2>/dev/null || true
  fi
  wait "$1" 2>/dev/null || true
  rm -rf "$2"
}

if dsp_fb_listening; then
  echo "firebird: using the server already listening on $DSP_FB_HOST:$DSP_FB_PORT"
elif [ -x /usr/sbin/firebird ]; then
  dsp_fb_dir="$(mktemp -d /tmp/dsp-firebird.XXXXXX)"
  FIREBIRD_LOCK="$dsp_fb_dir" /usr/sbin/firebird -p "$DSP_FB_PORT" </dev/null >"$dsp_fb_dir/server.log" 2>&1 &
  dsp_fb_pid=$!
  for _ in $(seq 1 50); do
    dsp_fb_listening && break
    sleep 0.2
  done
  if dsp_fb_listening; then
    echo "firebird: started a private server (pid $dsp_fb_pid) on $DSP_FB_HOST:$DSP_FB_PORT"
    cleanup_steps+=("dsp_fb_stop $dsp_fb_pid '$dsp_fb_dir'")
  else
    echo "firebird: the server did not start; its output:" >&2
    cat "$dsp_fb_dir/server.log" >&2 || true
    kill "$dsp_fb_pid" 2>/dev/null || true
  fi
else
  echo "firebird: no server program installed (/usr/sbin/firebird); database tests will be skipped" >&2
fi
