# Sourced by the scripts that drive windows: an X server of their own.
#   start_xvfb WORK_DIR TIMEOUT_SECONDS   starts it, exports DISPLAY, sets xvfb_pid
#   stop_xvfb                             stops it
# Xvfb's own words are kept in WORK_DIR/xvfb.log.

xvfb_pid=

start_xvfb() {
  local work=$1 timeout_s=$2 deadline
  # -displayfd lets Xvfb pick a free display and tell us which once it is ready;
  # -noreset keeps it from resetting whenever its last client ends.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  deadline=$((SECONDS + timeout_s))
  until grep -q '^[0-9]\+$' "$work/display" 2>/dev/null; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null || ((SECONDS >= deadline)); then
      echo "Xvfb did not start within ${timeout_s}s:" >&2
      cat "$work/xvfb.log" >&2
      return 1
    fi
    sleep 0.05
  done
  export DISPLAY=":$(head -n 1 "$work/display")"
  # The first client must not race the server's start either.
  until xdotool getmouselocation >/dev/null 2>&1; do
    if ((SECONDS >= deadline)); then
      echo "Xvfb on $DISPLAY took no client within ${timeout_s}s:" >&2
      cat "$work/xvfb.log" >&2
      return 1
    fi
    sleep 0.05
  done
}

stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  fi
}
