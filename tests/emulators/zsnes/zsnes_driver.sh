#!/usr/bin/env bash
# Drives ZSNES (built by build_zsnes.sh) on an X server of its own, for the
# real-emulator round trip:
#   zsnes_driver.sh --zsnes DIR make ROM OUT_STATE
#       runs the ROM until a state saved with F2 holds the ROM's pattern, and
#       copies that state (slot 0, <rom>.zst)
#   zsnes_driver.sh --zsnes DIR reload ROM STATE OUT_STATE
#       puts STATE in place of slot 0, loads it with F4, picks slot 1 with F3,
#       saves it with F2 and copies that state (<rom>.zs1)
# Options:
#   --zsnes DIR       the folder build_zsnes.sh built zsnes in
#   --pattern FILE    the bytes the ROM writes to WRAM (default: pattern.bin
#                     beside the ROM); make waits until a state holds them
# ZSNES_TIMEOUT (seconds, default 60) bounds every wait.
#
# ZSNES keeps its states in ~/.zsnes, finding the home folder through the
# password file rather than $HOME. The driver therefore runs in a mount
# namespace of its own with an empty folder bound over that home, and in a PID
# namespace, so that no X server or emulator outlives it.
set -euo pipefail

usage() {
  echo "usage: $0 --zsnes DIR [--pattern FILE] make ROM OUT_STATE" >&2
  echo "       $0 --zsnes DIR [--pattern FILE] reload ROM STATE OUT_STATE" >&2
  exit 2
}

fail() {
  echo "zsnes_driver: $*" >&2
  exit 1
}

if [[ "${ZSNES_DRIVER_INSIDE:-}" != 1 ]]; then
  for tool in Xvfb xdotool unshare getent; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
  done
  as_root=()
  # Without root, a user namespace of our own gives the rights to mount.
  (($(id -u) == 0)) || as_root=(--map-root-user)
  export ZSNES_DRIVER_INSIDE=1
  # --kill-child: when unshare ends, the namespace's first process is killed
  # and with it, by the kernel, every process in the namespace.
  exec unshare "${as_root[@]}" --mount --propagation private --pid --fork --kill-child -- bash "$0" "$@"
fi

zsnes_dir=
pattern=
while (($#)); do
  case "$1" in
    --zsnes) (($# >= 2)) || usage; zsnes_dir=$2; shift 2 ;;
    --pattern) (($# >= 2)) || usage; pattern=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[[ -n "$zsnes_dir" ]] || usage
command=${1:-}
case "$command" in
  make) (($# == 3)) || usage; rom=$2; out=$3 ;;
  reload) (($# == 4)) || usage; rom=$2; state=$3; out=$4 ;;
  *) usage ;;
esac
for built in zsnes probe32; do
  [[ -x "$zsnes_dir/$built" ]] || fail "no $built in $zsnes_dir (build_zsnes.sh builds it)"
done
[[ -f "$rom" ]] || fail "no ROM at $rom"
[[ "$command" != reload || -f "$state" ]] || fail "no state at $state"
pattern=${pattern:-$(dirname "$rom")/pattern.bin}
[[ -s "$pattern" ]] || fail "no pattern file at $pattern (give --pattern)"
timeout=${ZSNES_TIMEOUT:-60}

# ZSNES is a 32-bit x86 program; where the kernel runs no 32-bit code, QEMU's
# user-mode emulator runs it.
runner=()
if ! "$zsnes_dir/probe32" 2>/dev/null; then
  command -v qemu-i386 >/dev/null ||
    fail "this kernel runs no 32-bit programs and qemu-i386 is missing (package qemu-user)"
  runner=(qemu-i386)
fi

# shellcheck source=tests/emulators/window_driver.sh
. "$(dirname "$0")/../window_driver.sh"
emulator=ZSNES
work=$(mktemp -d "${TMPDIR:-/tmp}/zsnes_driver.XXXXXX")
log=$work/zsnes.log
trap end_window_driver EXIT
trap 'exit 1' INT TERM HUP PIPE

home=$(getent passwd "$(id -u)" | cut -d: -f6)
[[ -d "$home" ]] || fail "the home folder of user $(id -u) ($home) does not exist"
mkdir -p "$work/home" "$work/rom"
mount --bind "$work/home" "$home" || fail "cannot bind a folder of our own over $home"
states=$home/.zsnes

# ZSNES names its states after the ROM's file: rom.sfc -> rom.zst, rom.zs1.
cp -- "$rom" "$work/rom/rom.sfc"
slot0=$states/rom.zst
slot1=$states/rom.zs1

start_x_server

# No sound: -ds ends the sound output but ZSNES still opens SDL's audio, and
# its audio callback may run before its buffer exists and crash it. SDL's disk
# driver cannot open a file in a missing folder, so no audio device is opened.
(cd "$work" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/none/audio" \
  exec "${runner[@]}" "$zsnes_dir/zsnes" -m -ds -v 0 "$work/rom/rom.sfc") >"$log" 2>&1 </dev/null &
emulator_pid=$!
wait_for_window '^ZSNES'

# ZSNES looks at the keys once a frame, so each is held for a while.
press() {
  send_key keydown "$1"
  sleep 0.3
  send_key keyup "$1"
  sleep 0.3
}

# Saves slot 0 with F2 until the state holds the ROM's pattern: the window may
# take no keys yet, and the ROM may not have run.
holds_pattern() {
  if [[ ! -e "$slot0" ]]; then
    press F2
    return 1
  fi
  previous=-1
  local deadline=$((SECONDS + timeout))
  until size_settled "$slot0"; do
    ((SECONDS < deadline)) || fail "the state $slot0 never stopped growing"
    sleep 0.2
  done
  LC_ALL=C grep -qaF -f "$pattern" -- "$slot0" && return 0
  rm -f -- "$slot0"
  return 1
}
wait_for "a state saved with F2 that holds the ROM's pattern ($pattern)" holds_pattern

case "$command" in
  make)
    cp -- "$slot0" "$out"
    ;;
  reload)
    cp -- "$state" "$states/.incoming"
    mv -f -- "$states/.incoming" "$slot0"
    [[ ! -e "$slot1" ]] || fail "a state in slot 1 exists before the save"
    press F4
    # The slot picker: Right moves from slot 0 to slot 1, Return takes it.
    press F3
    press Right
    press Return
    press F2
    previous=-1
    wait_for "F2 to save slot 1 ($slot1)" size_settled "$slot1"
    cp -- "$slot1" "$out"
    ;;
esac
