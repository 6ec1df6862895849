# Sourced by the drivers that run an emulator's own window (ZSNES, standalone
# Snes9x and bsnes, Debian's ares) on an X server of their own and send it keys with
# xdotool. The driver sets, before it calls these:
#   emulator   the emulator's name, as messages name it
#   log        where the emulator's output goes
#   timeout    seconds any one wait may take
#   work       the driver's own folder, removed at the end
# and emulator_pid once the emulator runs.
# shellcheck shell=bash disable=SC2154  # the driver sets what is named above

xvfb_pid=
emulator_pid=
window=

# The trap on EXIT: ends the emulator and the X server (asked first, killed
# after five seconds), shows the end of the emulator's output where the driver
# failed, and removes the driver's folder.
end_window_driver() {
  local status=$?
  stop_processes "$emulator_pid" "$xvfb_pid"
  if ((status != 0)) && [[ -s "$log" ]]; then
    echo "the end of $emulator's output:" >&2
    grep -v 'XGetInputFocus returned' "$log" | tail -n 20 >&2 || true
  fi
  rm -rf "$work"
  exit "$status"
}

# Ends each process named, asked first, killed after five seconds.
stop_processes() {  # stop_processes PID...
  local pid
  for pid in "$@"; do
    if [[ -z "$pid" ]] || ! kill -0 "$pid" 2>/dev/null; then continue; fi
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# An emulator writes a state in one go; a size that holds still is a whole
# file. Set previous=-1 before the first call.
previous=-1
size_settled() {  # size_settled FILE
  local size
  size=$(stat -c %s "$1" 2>/dev/null || echo -1)
  [[ "$size" != -1 && "$size" != 0 && "$size" == "$previous" ]] && return 0
  previous=$size
  return 1
}

# Runs a test command until it succeeds, for at most $timeout seconds.
wait_for() {
  local what=$1
  shift
  local deadline=$((SECONDS + timeout))
  until "$@"; do
    [[ -z "$emulator_pid" ]] || kill -0 "$emulator_pid" 2>/dev/null || fail "$emulator ended while waiting for $what"
    ((SECONDS < deadline)) || fail "timed out after ${timeout}s waiting for $what"
    sleep 0.2
  done
}

# Starts Xvfb, of the size screen_size gives (640x480 if unset), and exports DISPLAY.
# -displayfd: Xvfb picks a free display and says which once it takes clients.
# -noreset: without it the server resets when its last client leaves, and
# SDL, which opens the display twice while starting, may find it gone and
# crash.
start_x_server() {
  Xvfb -displayfd 3 -screen 0 "${screen_size:-640x480}x24" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for "Xvfb to start" x_server_ready
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY
}
x_server_ready() {
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.log")"
  grep -q '^[0-9]\+$' "$work/display"
}

# Waits for the emulator's window, the first whose title matches the pattern, and sets window.
wait_for_window() {  # wait_for_window TITLE_PATTERN
  wait_for "the $emulator window" window_titled "$1"
}
window_titled() {
  window=$(xdotool search --name "$1" 2>/dev/null | head -n 1)
  [[ -n "$window" ]]
}

# Sends the window a key event: no window manager, so keys go to the window
# itself. xdotool warns on every key that the focus is the root window.
send_key() {  # send_key key|keydown|keyup KEY
  xdotool "$1" --window "$window" "$2" 2>"$work/xdotool.log" || fail "xdotool: $(cat "$work/xdotool.log")"
}
