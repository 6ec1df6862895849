# shellcheck shell=bash
# Sourced by the drivers that run an emulator's own program on an X server of
# their own (ZSNES, Debian's ares): bounded waits, whole files, and the end of
# the processes they started. The driver sets
#   timeout         the seconds any one wait may take
#   emulator_pid    the emulator once it runs, and emulator_name as waits name it
# and gives fail(), which ends it with words.

emulator_pid=
emulator_name="the emulator"

# Runs a test command until it succeeds, for at most $timeout seconds.
wait_for() {  # wait_for WHAT COMMAND...
  local what=$1
  shift
  local deadline=$((SECONDS + timeout))
  until "$@"; do
    [[ -z "$emulator_pid" ]] || kill -0 "$emulator_pid" 2>/dev/null ||
      fail "$emulator_name ended while waiting for $what"
    ((SECONDS < deadline)) || fail "timed out after ${timeout}s waiting for $what"
    sleep 0.2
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
