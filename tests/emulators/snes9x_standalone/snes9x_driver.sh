#!/usr/bin/env bash
# Drives standalone Snes9x's Linux program (built by build_snes9x.sh) on an X
# server of its own, for the real-emulator round trip:
#   snes9x_driver.sh --snes9x FILE make ROM OUT_STATE
#       runs the ROM until a state saved with Shift+F1 (slot 0) holds the
#       ROM's pattern, quits with Escape and copies that state
#   snes9x_driver.sh --snes9x FILE reload ROM STATE OUT_STATE
#       starts with -loadsnapshot STATE (Snes9x ends at once where it cannot
#       load it), saves slot 0 with Shift+F1, quits and copies that state
# Options:
#   --snes9x FILE     the program build_snes9x.sh built
#   --movie FILE      make records a movie from the start into FILE
#                     (-recordmovie), and runs on for a few seconds after the
#                     state, so that its states hold the movie's blocks;
#                     reload plays that movie (-playmovie), loads STATE from
#                     slot 0 with F1 while it plays, and saves slot 1 with
#                     Shift+F2: a state that is not the movie's is refused then
#   --pattern FILE    the bytes the ROM writes to WRAM (default: pattern.bin
#                     beside the ROM); make waits until a state holds them
# SNES9X_TIMEOUT (seconds, default 60) bounds every wait.
#
# Snes9x keeps its states in $HOME/.snes9x/savestate/<rom>.000...: it runs
# with a home of its own, in a PID namespace, so that no X server or emulator
# outlives the driver however it ends.
set -euo pipefail

usage() {
  echo "usage: $0 --snes9x FILE [--movie FILE] [--pattern FILE] make ROM OUT_STATE" >&2
  echo "       $0 --snes9x FILE [--movie FILE] [--pattern FILE] reload ROM STATE OUT_STATE" >&2
  exit 2
}

fail() {
  echo "snes9x_driver: $*" >&2
  exit 1
}

if [[ "${SNES9X_DRIVER_INSIDE:-}" != 1 ]]; then
  for tool in Xvfb xdotool unshare gzip; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
  done
  as_root=()
  # Without root, a user namespace of our own gives the right to a PID namespace.
  (($(id -u) == 0)) || as_root=(--map-root-user)
  export SNES9X_DRIVER_INSIDE=1
  # --kill-child: when unshare ends, the namespace's first process is killed
  # and with it, by the kernel, every process in the namespace.
  exec unshare "${as_root[@]}" --pid --fork --kill-child -- bash "$0" "$@"
fi

snes9x=
movie=
pattern=
while (($#)); do
  case "$1" in
    --snes9x) (($# >= 2)) || usage; snes9x=$2; shift 2 ;;
    --movie) (($# >= 2)) || usage; movie=$2; shift 2 ;;
    --pattern) (($# >= 2)) || usage; pattern=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[[ -n "$snes9x" ]] || usage
command=${1:-}
case "$command" in
  make) (($# == 3)) || usage; rom=$2; out=$3 ;;
  reload) (($# == 4)) || usage; rom=$2; state=$3; out=$4 ;;
  *) usage ;;
esac
[[ -x "$snes9x" ]] || fail "no program at $snes9x (build_snes9x.sh builds it)"
[[ -f "$rom" ]] || fail "no ROM at $rom"
[[ "$command" != reload || -f "$state" ]] || fail "no state at $state"
[[ "$command" != reload || -z "$movie" || -f "$movie" ]] || fail "no movie at $movie (make --movie records it)"
pattern=${pattern:-$(dirname "$rom")/pattern.bin}
[[ -s "$pattern" ]] || fail "no pattern file at $pattern (give --pattern)"
# Snes9x runs in a folder of its own.
state=${state:+$(realpath -- "$state")}
movie=${movie:+$(realpath -m -- "$movie")}
out=$(realpath -m -- "$out")
timeout=${SNES9X_TIMEOUT:-60}
# Movie frames recorded after the state, time enough for reload to load it while the movie plays.
movie_tail_s=5

# shellcheck source=tests/emulators/window_driver.sh
. "$(dirname "$0")/../window_driver.sh"
emulator=Snes9x
work=$(mktemp -d "${TMPDIR:-/tmp}/snes9x_driver.XXXXXX")
log=$work/snes9x.log
trap end_window_driver EXIT
trap 'exit 1' INT TERM HUP PIPE

# Snes9x names its states after the ROM's file: rom.sfc -> rom.000, rom.001.
mkdir -p "$work/home" "$work/rom"
cp -- "$rom" "$work/rom/rom.sfc"
states=$work/home/.snes9x/savestate
slot0=$states/rom.000
slot1=$states/rom.001
probe=$states/rom.008

start_x_server

arguments=()
case "$command" in
  make) [[ -z "$movie" ]] || arguments=(-recordmovie "$movie") ;;
  reload)
    if [[ -n "$movie" ]]; then
      # A movie given, Snes9x takes no -loadsnapshot: the state goes to slot 0 for F1.
      arguments=(-playmovie "$movie")
      mkdir -p "$states"
      cp -- "$state" "$slot0"
    else
      arguments=(-loadsnapshot "$state")
    fi
    ;;
esac
(cd "$work" && HOME="$work/home" exec "$snes9x" "${arguments[@]}" "$work/rom/rom.sfc") >"$log" 2>&1 </dev/null &
emulator_pid=$!
wait_for_window 'Snes9x'

press() { send_key key "$1"; }

# Snes9x writes a state whole when it takes the key; a file read before it
# is done is no whole gzip stream yet.
whole() { [[ -s "$1" ]] && gzip -t -- "$1" 2>/dev/null; }

# Saves with KEY into FILE until a whole state is there: the window may take no keys yet.
saved_with() {  # saved_with KEY FILE
  if whole "$2"; then return 0; fi
  press "$1"
  sleep 0.3
  whole "$2"
}

holds_pattern() {
  if ! saved_with shift+F1 "$slot0"; then return 1; fi
  # Unpacked to a file: grep -q ends at the first match, and gzip on a closed pipe would fail.
  gzip -dc -- "$slot0" >"$work/unpacked" && LC_ALL=C grep -qaF -f "$pattern" "$work/unpacked" && return 0
  rm -f -- "$slot0"
  return 1
}

# Snes9x quits on Escape's key press, and its window may be gone before a key release could reach it.
quit() {
  local status=0
  send_key keydown Escape
  wait "$emulator_pid" || status=$?
  emulator_pid=
  ((status == 0)) || fail "Snes9x ended with status $status on Escape"
}

case "$command" in
  make)
    wait_for "a state saved with Shift+F1 that holds the ROM's pattern ($pattern)" holds_pattern
    cp -- "$slot0" "$out"
    [[ -z "$movie" ]] || sleep "$movie_tail_s"
    quit
    [[ -z "$movie" || -s "$movie" ]] || fail "Snes9x wrote no movie to $movie"
    ;;
  reload)
    if [[ -n "$movie" ]]; then
      # Slot 8 saved shows the window takes keys before F1 goes to it.
      wait_for "Shift+F9 to save slot 8 ($probe)" saved_with shift+F9 "$probe"
      press F1
      wait_for "Shift+F2 to save slot 1 ($slot1)" saved_with shift+F2 "$slot1"
      cp -- "$slot1" "$out"
    else
      wait_for "Shift+F1 to save slot 0 ($slot0)" saved_with shift+F1 "$slot0"
      cp -- "$slot0" "$out"
    fi
    quit
    ;;
esac
