#!/usr/bin/env bash
# Drives Debian's RetroArch 1.14 headless with a bsnes-mercury core, for the
# real-emulator round trip. Same command line as every driver:
#   retroarch_driver.sh [OPTIONS] make ROM OUT_STATE
#       runs the ROM until its pattern is in WRAM, and copies the state file
#       RetroArch writes on SAVE_STATE
#   retroarch_driver.sh [OPTIONS] wram ROM STATE OUT_WRAM
#       has RetroArch load STATE (LOAD_STATE) and reads its 131,072 bytes of
#       WRAM back with READ_CORE_MEMORY
# Options:
#   --core PROFILE    performance (default), balanced or accuracy
#   --plain           make writes a plain RASTATE file (compression off)
#   --pattern FILE    the bytes the ROM writes at $7E0E84 (default: pattern.bin
#                     beside the ROM)
# RETROARCH_TIMEOUT (seconds, default 30) bounds every wait.
#
# RetroArch listens for network commands on every address. It runs in a
# network namespace and PID namespace of its own: the port can then be reached
# from 127.0.0.1 alone, never clashes with another run, and no process of the
# run outlives it, however the driver ends.
set -euo pipefail

usage() {
  echo "usage: $0 [--core performance|balanced|accuracy] [--plain] [--pattern FILE] make ROM OUT_STATE" >&2
  echo "       $0 [--core ...] [--pattern FILE] wram ROM STATE OUT_WRAM" >&2
  exit 2
}

fail() {
  echo "retroarch_driver: $*" >&2
  exit 1
}

if [[ "${RETROARCH_DRIVER_INSIDE:-}" != 1 ]]; then
  for tool in retroarch dbus-run-session unshare ip; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
  done
  RETROARCH_DRIVER_WORK=$(mktemp -d "${TMPDIR:-/tmp}/retroarch_driver.XXXXXX")
  export RETROARCH_DRIVER_WORK RETROARCH_DRIVER_INSIDE=1
  # --kill-child: once unshare ends, the namespace's first process is killed,
  # and with it, by the kernel, every other process in the namespace. unshare
  # itself ignores INT and TERM, so they are turned into a kill here.
  unshare --net --pid --fork --kill-child -- bash "$0" "$@" &
  child=$!
  trap 'kill -KILL "$child" 2>/dev/null || true' INT TERM HUP
  while :; do
    status=0
    wait "$child" || status=$?
    kill -0 "$child" 2>/dev/null || break
  done
  rm -rf "$RETROARCH_DRIVER_WORK"
  exit "$status"
fi

profile=performance
compression=true
pattern=
while (($#)); do
  case "$1" in
    --core) (($# >= 2)) || usage; profile=$2; shift 2 ;;
    --plain) compression=false; shift ;;
    --pattern) (($# >= 2)) || usage; pattern=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
case "$profile" in performance | balanced | accuracy) ;; *) usage ;; esac
command=${1:-}
case "$command" in
  make) (($# == 3)) || usage; rom=$2; out=$3 ;;
  wram) (($# == 4)) || usage; rom=$2; state=$3; out=$4 ;;
  *) usage ;;
esac
[[ -f "$rom" ]] || fail "no ROM at $rom"
[[ "$command" != wram || -f "$state" ]] || fail "no state at $state"
pattern=${pattern:-$(dirname "$rom")/pattern.bin}
[[ -f "$pattern" ]] || fail "no pattern file at $pattern (give --pattern)"

readonly wram_size=131072 wram_address=0x7e0000 pattern_address=0x7e0e84 chunk=16384
timeout=${RETROARCH_TIMEOUT:-30}

core=
for candidate in /usr/lib/*/libretro/bsnes_mercury_"$profile"_libretro.so; do
  [[ -f "$candidate" ]] && core=$candidate && break
done
[[ -n "$core" ]] || fail "no bsnes-mercury $profile core (package libretro-bsnes-mercury-$profile)"

ip link set lo up || fail "cannot bring up the loopback interface of the private network namespace"

work=$RETROARCH_DRIVER_WORK
retroarch_pid=
cleanup() {
  local status=$?
  if [[ -n "$retroarch_pid" ]] && kill -0 "$retroarch_pid" 2>/dev/null; then
    kill -TERM -- "-$retroarch_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$retroarch_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$retroarch_pid" 2>/dev/null || true
  fi
  if ((status != 0)) && [[ -f "$work/retroarch.log" ]]; then
    echo "retroarch_driver: the end of RetroArch's log:" >&2
    tail -n 25 "$work/retroarch.log" >&2
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP PIPE

mkdir -p "$work/home" "$work/states" "$work/saves" "$work/system" "$work/content"
# RetroArch names the state after the content file: content/rom.sfc -> states/rom.state
cp -- "$rom" "$work/content/rom.sfc"
state_file=$work/states/rom.state
[[ "$command" != wram ]] || cp -- "$state" "$state_file"

cat >"$work/retroarch.cfg" <<EOF
video_driver = "null"
audio_driver = "null"
input_driver = "null"
input_joypad_driver = "null"
audio_enable = "false"
menu_driver = "null"
network_cmd_enable = "true"
network_cmd_port = "55355"
stdin_cmd_enable = "false"
libretro_directory = "$(dirname "$core")"
libretro_info_path = "/usr/share/libretro/info"
core_info_cache_enable = "false"
quit_press_twice = "false"
config_save_on_exit = "false"
savestate_directory = "$work/states"
savefile_directory = "$work/saves"
system_directory = "$work/system"
savestate_file_compression = "$compression"
savestate_auto_index = "false"
savestate_auto_save = "false"
savestate_auto_load = "false"
savestate_thumbnail_enable = "false"
state_slot = "0"
pause_nonactive = "false"
video_vsync = "false"
vrr_runloop_enable = "true"
history_list_enable = "false"
cheevos_enable = "false"
EOF

# Its own session (set -m): the cleanup ends RetroArch and its D-Bus daemon as one group.
set -m
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config \
  dbus-run-session -- retroarch --config "$work/retroarch.cfg" -L "$core" "$work/content/rom.sfc" --verbose \
  >"$work/retroarch.log" 2>&1 </dev/null &
retroarch_pid=$!
set +m

exec 3<>/dev/udp/127.0.0.1/55355

# Sends a command and prints the reply; fails if none comes within two seconds.
ask() {
  printf '%s' "$1" >&3
  timeout 2 dd bs=65536 count=1 <&3 2>/dev/null
}

# Runs a test command until it succeeds, for at most $timeout seconds.
wait_for() {
  local what=$1
  shift
  local deadline=$((SECONDS + timeout))
  until "$@"; do
    kill -0 "$retroarch_pid" 2>/dev/null || fail "RetroArch ended while waiting for $what"
    ((SECONDS < deadline)) || fail "timed out after ${timeout}s waiting for $what"
    sleep 0.2
  done
}

playing() {
  [[ "$(ask GET_STATUS 2>/dev/null || true)" == "GET_STATUS PLAYING "* ]]
}

# Reads count bytes at address (hex) as "hh hh ..." in lower case.
read_memory() {
  local address=$1 count=$2 reply
  reply=$(ask "READ_CORE_MEMORY $address $count") || fail "no reply to READ_CORE_MEMORY $address $count"
  local prefix="READ_CORE_MEMORY $address "
  [[ "$reply" == "$prefix"* ]] || fail "unexpected reply to READ_CORE_MEMORY: ${reply:0:120}"
  reply=${reply#"$prefix"}
  reply=${reply%$'\n'}
  reply=${reply,,}
  ((${#reply} == count * 3 - 1)) || fail "READ_CORE_MEMORY $address $count answered: ${reply:0:120}"
  printf '%s' "$reply"
}

expected_pattern=$(od -An -tx1 -v "$pattern" | tr -s ' \n' '  ')
expected_pattern=${expected_pattern# }
expected_pattern=${expected_pattern% }
pattern_length=$(stat -c %s "$pattern")
pattern_in_wram() {
  [[ "$(read_memory "${pattern_address#0x}" "$pattern_length")" == "$expected_pattern" ]]
}

log_has() {
  grep -qF -- "$1" "$work/retroarch.log"
}

quit_retroarch() {
  printf 'QUIT' >&3
  local deadline=$((SECONDS + timeout))
  while kill -0 "$retroarch_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "RetroArch did not quit within ${timeout}s"
    sleep 0.1
  done
  wait "$retroarch_pid" || fail "RetroArch exited with status $?"
  retroarch_pid=
}

wait_for "RetroArch to run the ROM" playing
wait_for "the ROM's pattern in WRAM" pattern_in_wram

case "$command" in
  make)
    [[ ! -e "$state_file" ]] || fail "a state exists before SAVE_STATE"
    printf 'SAVE_STATE' >&3
    wait_for "RetroArch to start saving the state" log_has '[State]: Saving state "'
    # The state is written by a task: wait until its size holds still, then
    # quit, which lets every task finish, and check the size once more.
    previous=-1
    size_settled() {
      local size
      size=$(stat -c %s "$state_file" 2>/dev/null || echo -1)
      [[ "$size" != -1 && "$size" == "$previous" ]] && return 0
      previous=$size
      return 1
    }
    wait_for "the state file to be written" size_settled
    quit_retroarch
    [[ "$(stat -c %s "$state_file")" == "$previous" ]] || fail "the state file changed while RetroArch quit"
    cp -- "$state_file" "$out"
    ;;
  wram)
    # RetroArch logs no line when a load ends, so mark WRAM first: the load
    # replaces every byte of it, and the mark's disappearance shows it is done.
    # A state holding the very bytes of the mark would time out, never pass.
    mark_address=$(printf '%x' "$wram_address")
    current=$(read_memory "$mark_address" 16)
    mark=
    for byte in $current; do mark+=" $(printf '%02x' $((0x$byte ^ 0xff)))"; done
    mark=${mark# }
    reply=$(ask "WRITE_CORE_MEMORY $mark_address $mark") || fail "no reply to WRITE_CORE_MEMORY"
    [[ "$reply" == "WRITE_CORE_MEMORY $mark_address 16"* ]] || fail "WRITE_CORE_MEMORY answered: $reply"
    [[ "$(read_memory "$mark_address" 16)" == "$mark" ]] || fail "the mark did not reach WRAM"
    printf 'LOAD_STATE' >&3
    mark_gone() {
      [[ "$(read_memory "$mark_address" 16)" != "$mark" ]]
    }
    wait_for "RetroArch to load the state (the core may have refused it)" mark_gone
    : >"$out.part"
    for ((at = 0; at < wram_size; at += chunk)); do
      bytes=$(read_memory "$(printf '%x' $((wram_address + at)))" "$chunk")
      # shellcheck disable=SC2086  # one argument per byte
      printf '%b' "$(printf '\\x%s' $bytes)" >>"$out.part"
    done
    [[ "$(stat -c %s "$out.part")" == "$wram_size" ]] || fail "read back a WRAM of the wrong size"
    mv -- "$out.part" "$out"
    quit_retroarch
    ;;
esac
