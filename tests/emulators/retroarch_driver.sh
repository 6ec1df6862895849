#!/usr/bin/env bash
# Drives Debian's RetroArch 1.14 headless with a bsnes-mercury core, or with a
# core given by path, for the real-emulator round trip. Same command line as
# every driver:
#   retroarch_driver.sh [OPTIONS] make ROM OUT_STATE
#       runs the ROM until its pattern is in WRAM, and copies the state file
#       RetroArch writes on SAVE_STATE
#   retroarch_driver.sh [OPTIONS] wram ROM STATE OUT_WRAM
#       has RetroArch load STATE (LOAD_STATE) and reads its 131,072 bytes of
#       WRAM back with READ_CORE_MEMORY
# Options:
#   --core PROFILE    performance (default), balanced or accuracy
#   --core-path FILE  runs this core instead, e.g. a Snes9x built from source
#   --plain           make writes a plain RASTATE file (compression off)
#   --pattern FILE    the bytes the ROM writes at $7E0E84 (default: pattern.bin
#                     beside the ROM)
# RETROARCH_TIMEOUT (seconds, default 30) bounds every wait.
#
# RetroArch answers READ_CORE_MEMORY only for a core that gives it a memory
# map; Snes9x gives none. For such a core (Snes9x snapshots only) WRAM is read
# from a state RetroArch saves: make saves until a state holds the pattern,
# and wram saves the loaded state to slot 1 and reads WRAM from that file.
#
# RetroArch listens for network commands on every address. It runs in a
# network namespace and PID namespace of its own: the port can then be reached
# from 127.0.0.1 alone, never clashes with another run, and no process of the
# run outlives it, however the driver ends.
set -euo pipefail

usage() {
  echo "usage: $0 [--core performance|balanced|accuracy | --core-path FILE] [--plain] [--pattern FILE] make ROM OUT_STATE" >&2
  echo "       $0 [--core ...] [--pattern FILE] wram ROM STATE OUT_WRAM" >&2
  exit 2
}

fail() {
  echo "retroarch_driver: $*" >&2
  exit 1
}

if [[ "${RETROARCH_DRIVER_INSIDE:-}" != 1 ]]; then
  for tool in retroarch dbus-run-session unshare ip perl; do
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
core_path=
compression=true
pattern=
while (($#)); do
  case "$1" in
    --core) (($# >= 2)) || usage; profile=$2; shift 2 ;;
    --core-path) (($# >= 2)) || usage; core_path=$2; shift 2 ;;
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
if [[ -n "$core_path" ]]; then
  [[ -f "$core_path" ]] || fail "no core at $core_path"
  # RetroArch reads the core's info file, and with it whether the core can
  # save states at all, only for a core in its libretro_directory.
  core=$(realpath -- "$core_path")
else
  for candidate in /usr/lib/*/libretro/bsnes_mercury_"$profile"_libretro.so; do
    [[ -f "$candidate" ]] && core=$candidate && break
  done
  [[ -n "$core" ]] || fail "no bsnes-mercury $profile core (package libretro-bsnes-mercury-$profile)"
fi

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
  if ((status != 0)) && [[ -s "$work/unpack.log" ]]; then
    echo "retroarch_driver: the last try to read WRAM from a state: $(<"$work/unpack.log")" >&2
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

# Prints WRAM from the Snes9x snapshot in a state file RetroArch wrote: RZIP
# chunks (zlib streams) or plain, "RASTATE" blocks, the snapshot in "MEM ",
# WRAM in its "RAM" block. A file still being written fails, saying why.
wram_of_state() {  # wram_of_state STATE OUT
  perl -MCompress::Zlib - "$1" "$2" <<'PERL'
use strict;
use warnings;
my ($in, $out) = @ARGV;
open(my $f, '<:raw', $in) or die "cannot read $in: $!\n";
my $data = do { local $/; <$f> };
my $size = length $data;
if (substr($data, 0, 8) eq "#RZIPv\x01#") {
  die "the RZIP header is cut short\n" if $size < 20;
  my $total = unpack('Q<', substr($data, 12, 8));
  my ($at, $plain) = (20, '');
  while ($at < $size) {
    die "an RZIP chunk's length is cut short at byte $at\n" if $size - $at < 4;
    my $length = unpack('V', substr($data, $at, 4));
    die "the RZIP chunk at byte $at runs past the end\n" if $size - $at - 4 < $length;
    my $chunk = uncompress(substr($data, $at + 4, $length));
    die "the RZIP chunk at byte $at does not inflate\n" unless defined $chunk;
    $plain .= $chunk;
    $at += 4 + $length;
  }
  die 'RZIP chunks hold ' . length($plain) . " bytes, the header says $total\n" if length($plain) != $total;
  ($data, $size) = ($plain, length $plain);
}
die "no RASTATE file\n" unless substr($data, 0, 8) eq "RASTATE\x01";
my $at = 8;
for (;;) {
  die "no MEM block\n" if $size - $at < 8;
  my ($name, $length) = unpack('a4 V', substr($data, $at, 8));
  die "the MEM block runs past the end\n" if $name eq 'MEM ' && $size - $at - 8 < $length;
  if ($name eq 'MEM ') { $data = substr($data, $at + 8, $length); last; }
  die "no MEM block before END\n" if $name eq 'END ';
  $at += 8 + (($length + 7) & ~7);
}
die "the core's state is no Snes9x snapshot\n" unless $data =~ /^#!s9xsnp:\d{4}\n/;
($at, $size) = (14, length $data);
for (;;) {
  die "no RAM block in the snapshot\n" if $size - $at < 11;
  my ($name, $colon, $digits, $end) = unpack('a3 a a6 a', substr($data, $at, 11));
  die "a damaged block header at byte $at of the snapshot\n" unless $colon eq ':' && $end eq ':';
  my $length = substr($digits, 0, 2) eq '--' ? unpack('N', substr($digits, 2, 4)) : $digits;
  die "a damaged block length at byte $at of the snapshot\n" unless $length =~ /^\d+$/;
  die "the $name block runs past the end of the snapshot\n" if $size - $at - 11 < $length;
  if ($name eq 'RAM') {
    die "the RAM block is $length bytes, not 131072\n" if $length != 131072;
    open(my $o, '>:raw', $out) or die "cannot write $out: $!\n";
    print $o substr($data, $at + 11, $length) or die "cannot write $out: $!\n";
    close($o) or die "cannot write $out: $!\n";
    exit 0;
  }
  $at += 11 + $length;
}
PERL
}

# Without a memory map (READ_CORE_MEMORY answers so), WRAM comes from a state
# saved to SLOT's file, which must not exist yet; RetroArch writes it in a
# task, and the file is read until it holds the RAM block whole.
core_has_memory_map() {
  [[ "$(ask "READ_CORE_MEMORY ${wram_address#0x} 1" || true)" != *"no memory map defined"* ]]
}
slot_file() {  # slot_file SLOT: RetroArch's name for it
  if (($1 == 0)); then printf '%s' "$state_file"; else printf '%s' "$state_file$1"; fi
}
wram_read_from() {
  wram_of_state "$1" "$2" 2>"$work/unpack.log"
}
save_and_read_wram() {  # save_and_read_wram SLOT OUT_WRAM
  local file
  file=$(slot_file "$1")
  [[ ! -e "$file" ]] || fail "a state exists in slot $1 before SAVE_STATE"
  printf 'SAVE_STATE' >&3
  wait_for "WRAM in the state RetroArch saves to $file" wram_read_from "$file" "$2"
}
pick_slot() {  # pick_slot SLOT: the next one
  printf 'STATE_SLOT_PLUS' >&3
  wait_for "RetroArch to pick state slot $1" log_has "[State]: State slot: $1"
}
pattern_in() {  # pattern_in WRAM_FILE
  cmp -s -i "$((pattern_address - wram_address)):0" -n "$pattern_length" -- "$1" "$pattern"
}

if [[ -n "$core_path" ]] && ! core_has_memory_map; then
  : >"$work/unpack.log"
  case "$command" in
    make)
      slot=0
      deadline=$((SECONDS + timeout))
      save_and_read_wram "$slot" "$work/made.wram"
      until pattern_in "$work/made.wram"; do
        ((SECONDS < deadline)) || fail "no state held the ROM's pattern in WRAM within ${timeout}s"
        slot=$((slot + 1))
        pick_slot "$slot"
        save_and_read_wram "$slot" "$work/made.wram"
      done
      quit_retroarch
      # Every task has ended now: the file must still give the same WRAM.
      wram_of_state "$(slot_file "$slot")" "$work/final.wram" || fail "the state RetroArch wrote cannot be read"
      cmp -s -- "$work/made.wram" "$work/final.wram" || fail "the state file changed while RetroArch quit"
      cp -- "$(slot_file "$slot")" "$out"
      ;;
    wram)
      # The load's log line comes from the main thread right before the core
      # reads the state, so a command sent after it is handled after the load.
      printf 'LOAD_STATE' >&3
      wait_for "RetroArch to load the state" log_has '[State]: Loading state "'
      pick_slot 1
      save_and_read_wram 1 "$out.part"
      quit_retroarch
      ! log_has '[State]: Failed to load state' || fail "the core refused the state"
      mv -- "$out.part" "$out"
      ;;
  esac
  exit 0
fi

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
