#!/usr/bin/env bash
# Drives standalone bsnes (built by build_bsnes.sh) on an X server of its
# own, for the round trips:
#   bsnes_driver.sh --bsnes PROGRAM [--slots N] make ROM OUT_BSZ
#       runs the ROM, saves quick slots 1 to N (default 3) with the Save State
#       key, then quits, which saves Undo: an archive of N + 1 states, in that
#       order, copied to OUT_BSZ
#   bsnes_driver.sh --bsnes PROGRAM reload ROM BSZ OUT_BSZ
#       runs the ROM with BSZ as its archive: starting, bsnes saves the game
#       as Redo and loads Undo; quitting, it saves Undo again. The archive is
#       copied to OUT_BSZ
# BSNES_TIMEOUT (seconds, default 60) bounds every wait.
#
# bsnes takes its settings from a file given with --settings=:
# Emulator/AutoLoadStateOnLoad and Emulator/AutoSaveStateOnUnload load Undo
# as the game starts and save it as it ends; the keys F1, F2 and F3 are
# Save State, Increment State Slot and Quit Emulator; no sound. bsnes reads
# the keyboard's state, not its events, so the keys go through XTEST to the
# window that has the focus, with input allowed while unfocused. The driver
# runs in a PID namespace of its own, so that no X server or bsnes outlives it.
set -euo pipefail

usage() {
  echo "usage: $0 --bsnes PROGRAM [--slots N] make ROM OUT_BSZ" >&2
  echo "       $0 --bsnes PROGRAM reload ROM BSZ OUT_BSZ" >&2
  exit 2
}

fail() {
  echo "bsnes_driver: $*" >&2
  exit 1
}

if [[ "${BSNES_DRIVER_INSIDE:-}" != 1 ]]; then
  for tool in Xvfb xdotool unshare od; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
  done
  as_root=()
  (($(id -u) == 0)) || as_root=(--map-root-user)
  export BSNES_DRIVER_INSIDE=1
  # --kill-child: when unshare ends, so does every process in the namespace.
  exec unshare "${as_root[@]}" --pid --fork --kill-child -- bash "$0" "$@"
fi

program=
slots=3
while (($#)); do
  case "$1" in
    --bsnes) (($# >= 2)) || usage; program=$2; shift 2 ;;
    --slots) (($# >= 2)) || usage; slots=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[[ -n "$program" ]] || usage
[[ "$slots" =~ ^[1-9]$ ]] || fail "--slots takes 1 to 9"
command=${1:-}
case "$command" in
  make) (($# == 3)) || usage; rom=$2; out=$3 ;;
  reload) (($# == 4)) || usage; rom=$2; archive=$3; out=$4 ;;
  *) usage ;;
esac
[[ -x "$program" ]] || fail "no bsnes at $program (build_bsnes.sh builds it)"
[[ -f "$rom" ]] || fail "no ROM at $rom"
[[ "$command" != reload || -f "$archive" ]] || fail "no archive at $archive"
timeout=${BSNES_TIMEOUT:-60}

work=$(mktemp -d "${TMPDIR:-/tmp}/bsnes_driver.XXXXXX")
emulator=bsnes
log=$work/bsnes.log
# shellcheck source=tests/emulators/window_driver.sh
. "$(dirname "$0")/../window_driver.sh"
trap end_window_driver EXIT
trap 'exit 1' INT TERM HUP PIPE

# bsnes names the archive after the ROM's file: game.sfc -> game.bsz.
mkdir -p "$work/rom" "$work/states" "$work/saves" "$work/home/config" "$work/home/data"
cp -- "$rom" "$work/rom/game.sfc"
states=$work/states/game.bsz
[[ "$command" != reload ]] || cp -- "$archive" "$states"
cat >"$work/settings.bml" <<SETTINGS
Video
  Driver: XShm
Audio
  Driver: None
Input
  Driver: Xlib
  Defocus: Allow
Path
  Saves: $work/saves/
  States: $work/states/
Emulator
  WarnOnUnverifiedGames: false
  AutoSaveStateOnUnload: true
  AutoLoadStateOnLoad: true
Hotkey
  SaveState: 0x1/0/1
  IncrementStateSlot: 0x1/0/2
  QuitEmulator: 0x1/0/3
SETTINGS

# bsnes's window at its default scale is taller than 480 pixels.
screen_size=800x600
start_x_server

(cd "$work" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
  exec "$program" "--settings=$work/settings.bml" "$work/rom/game.sfc") >"$log" 2>&1 </dev/null &
emulator_pid=$!

find_window() {
  window=$(xdotool search --onlyvisible --pid "$emulator_pid" 2>/dev/null | head -n 1)
  [[ -n "$window" ]]
}
wait_for "bsnes's window" find_window
xdotool windowfocus --sync "$window" 2>"$work/xdotool.log" || fail "xdotool: $(cat "$work/xdotool.log")"

# Held for a while: bsnes looks at the keyboard a few times a frame.
press() {
  xdotool keydown "$1" 2>"$work/xdotool.log" || fail "xdotool: $(cat "$work/xdotool.log")"
  sleep 0.2
  xdotool keyup "$1" 2>"$work/xdotool.log" || fail "xdotool: $(cat "$work/xdotool.log")"
  sleep 0.2
}

# bsnes writes the archive anew in place, its end record last: the archive is
# whole once it ends with an end record that counts the states expected.
holds_states() {  # holds_states COUNT
  local size tail
  size=$(stat -c %s "$states" 2>/dev/null) || return 1
  ((size >= 22)) || return 1
  tail=$(od -A n -t x1 -j $((size - 22)) -N 12 "$states" | tr -d ' \n')
  [[ ${tail:0:8} == 504b0506 ]] || return 1
  (($((16#${tail:22:2}${tail:20:2})) == $1))
}
count=0
if [[ "$command" == reload ]]; then
  tail=$(od -A n -t x1 -j $(($(stat -c %s "$states") - 12)) -N 2 "$states" | tr -d ' \n')
  count=$((16#${tail:2:2}${tail:0:2}))
fi

# The ROM writes its pattern in its first frame; a second is plenty.
sleep 1
if [[ "$command" == make ]]; then
  for ((slot = 1; slot <= slots; ++slot)); do
    ((slot == 1)) || press F2
    press F1
    count=$((count + 1))
    wait_for "bsnes to save quick slot $slot" holds_states "$count"
    # Two seconds apart, as the archive keeps its times.
    sleep 2
  done
fi
press F3
deadline=$((SECONDS + timeout))
while kill -0 "$emulator_pid" 2>/dev/null; do
  ((SECONDS < deadline)) || fail "bsnes did not quit within ${timeout}s of its Quit key"
  sleep 0.1
done
wait "$emulator_pid" || fail "bsnes ended with status $?"
emulator_pid=
[[ -f "$states" ]] || fail "bsnes wrote no archive ($states)"
cp -- "$states" "$out"
