#!/usr/bin/env bash
# Drives Debian's ares program (package ares, v126) on an X server of its
# own, for the ares round trip, with the command line of ares_driver:
#   ares_program_driver.sh WORK make ROM OUT_STATE
#       runs the ROM until a state saved with F2 (slot 1, <rom>.bs1) holds
#       the ROM's pattern (pattern.bin beside the ROM), and copies it
#   ares_program_driver.sh WORK resave ROM STATE OUT_STATE
#       puts STATE in slot 1, loads it with F4, saves slot 1 again with F2
#       and copies that state
# WORK is a folder of the driver's own. ARES_TIMEOUT (seconds, default 60)
# bounds every wait.
#
# ares finds the home folder through the password file, not $HOME, and makes
# folders there: the driver runs in a mount namespace of its own with an
# empty folder bound over that home, and in a PID namespace, so that no X
# server or emulator outlives it. Its settings, written before it starts,
# give it no sound and no picture (neither exists here; looking for a sound
# server, it would wait for ever), read the keyboard from the X server, and
# bind F2 and F4 to saving and loading the state, which have no keys of their
# own.
set -euo pipefail

usage() {
  echo "usage: $0 WORK make ROM OUT_STATE" >&2
  echo "       $0 WORK resave ROM STATE OUT_STATE" >&2
  exit 2
}

fail() {
  echo "ares_program_driver: $*" >&2
  exit 1
}

if [[ "${ARES_DRIVER_INSIDE:-}" != 1 ]]; then
  for tool in ares Xvfb xdotool unshare getent; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
  done
  as_root=()
  # Without root, a user namespace of our own gives the rights to mount.
  (($(id -u) == 0)) || as_root=(--map-root-user)
  export ARES_DRIVER_INSIDE=1
  exec unshare "${as_root[@]}" --mount --propagation private --pid --fork --kill-child -- bash "$0" "$@"
fi

(($# >= 2)) || usage
work=$1
command=$2
case "$command" in
  make) (($# == 4)) || usage; rom=$3; out=$4 ;;
  resave) (($# == 5)) || usage; rom=$3; state=$4; out=$5 ;;
  *) usage ;;
esac
[[ -f "$rom" ]] || fail "no ROM at $rom"
[[ "$command" != resave || -f "$state" ]] || fail "no state at $state"
pattern=$(dirname "$rom")/pattern.bin
[[ -s "$pattern" ]] || fail "no pattern file at $pattern"
timeout=${ARES_TIMEOUT:-60}

mkdir -p "$work"
work=$(cd "$work" && pwd)
run=$(mktemp -d "$work/run.XXXXXX")
# shellcheck source=tests/emulators/window_driver.sh
. "$(dirname "$0")/../window_driver.sh"
emulator=ares
cleanup() {
  local status=$?
  stop_processes "$emulator_pid" "$xvfb_pid"
  if ((status != 0)) && [[ -s "$run/ares.log" ]]; then
    echo "ares_program_driver: the end of ares' output:" >&2
    tail -n 20 "$run/ares.log" >&2 || true
  fi
  rm -rf "$run"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP PIPE

home=$(getent passwd "$(id -u)" | cut -d: -f6)
[[ -d "$home" ]] || fail "the home folder of user $(id -u) ($home) does not exist"
mkdir -p "$run/home" "$run/game" "$run/data/ares"
mount --bind "$run/home" "$home" || fail "cannot bind a folder of our own over $home"
export HOME=$home XDG_DATA_HOME=$run/data XDG_CONFIG_HOME=$run/home/.config XDG_CACHE_HOME=$run/home/.cache

# The keyboard's keys, as ares numbers them for its X11 input: Escape 0, F1 1...
cat >"$run/data/ares/settings.bml" <<EOF
Video
  Driver: None
Audio
  Driver: None
Input
  Driver: Xlib
  Defocus: Allow
Paths
  Home: $run/home/
Hotkey
  SaveState: 0x1/0/2
  LoadState: 0x1/0/4
EOF

# ares names its states after the ROM's file, beside it: rom.sfc -> rom.bs1.
cp -- "$rom" "$run/game/rom.sfc"
slot1=$run/game/rom.bs1
[[ "$command" != resave ]] || cp -- "$state" "$slot1"

# shellcheck source=tests/support/xvfb.sh
. "$(dirname "$0")/../../support/xvfb.sh"
start_xvfb "$run" "$timeout" || fail "no X server"

(cd "$run" && exec ares "$run/game/rom.sfc") >"$run/ares.log" 2>&1 </dev/null &
emulator_pid=$!

# Its window takes the game's name once the game runs.
game_window() { xdotool search --name '^rom$' >/dev/null 2>&1; }
wait_for "ares' window with the game" game_window

# ares reads the keys the X server holds down, once a frame: each is held a while.
press() {
  xdotool keydown "$1" 2>"$run/xdotool.log" || fail "xdotool: $(cat "$run/xdotool.log")"
  sleep 0.3
  xdotool keyup "$1" 2>"$run/xdotool.log" || fail "xdotool: $(cat "$run/xdotool.log")"
  sleep 0.3
}

# Saves slot 1 with F2 until the state holds what the ROM wrote.
saved_with_pattern() {
  if [[ ! -e "$slot1" ]]; then
    press F2
    return 1
  fi
  previous=-1
  wait_for "the state $slot1 to stop growing" size_settled "$slot1"
  LC_ALL=C grep -qaF -f "$pattern" -- "$slot1" && return 0
  rm -f -- "$slot1"
  return 1
}

case "$command" in
  make)
    wait_for "a state saved with F2 that holds the ROM's pattern" saved_with_pattern
    ;;
  resave)
    # The load reads the file at once; the state saved next tells whether it took.
    press F4
    sleep 1
    rm -f -- "$slot1"
    saved() {
      [[ -e "$slot1" ]] || { press F2; return 1; }
      previous=-1
      wait_for "the state $slot1 to stop growing" size_settled "$slot1"
    }
    wait_for "a state saved with F2 after the load" saved
    ;;
esac
cp -- "$slot1" "$out"
