#!/usr/bin/env bash
# Drives the real editor on an X server of its own, as a user would: keys and
# clicks from outside, results read from the file on disk, the window list and
# the texts of the boxes shown. Prints PASS, FAIL or SKIP per case and exits
# non-zero on any failure.
#   EDITOR      the executable (default build/app/thalorim-editor)
#   E2E_TIMEOUT seconds to wait for any one window or file (default 30)
#   E2E_CASES   names of the cases to run (default all)
#   E2E_ROM     the test ROM RetroArch runs (default build/tests/emulators/rom/test_rom.sfc)
#   E2E_CORES   the libretro cores the test command builds (default: the folder
#               THALORIM_LIBRETRO_CORES_DIR of the editor's build)
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 2

editor=$(realpath "${EDITOR:-build/app/thalorim-editor}")
timeout_s=${E2E_TIMEOUT:-30}
rom=${E2E_ROM:-build/tests/emulators/rom/test_rom.sfc}
bash scripts/install-deps.sh
[ -x "$editor" ] || { echo "e2e: no executable at $editor; build first" >&2; exit 2; }
# The CTest fixture libretro_cores_build builds the cores from the pinned
# sources beside the project, into the folder the build's cache names.
cores=${E2E_CORES:-$(sed -n 's/^THALORIM_LIBRETRO_CORES_DIR:[A-Z]*=//p' \
  "$(dirname "$(dirname "$editor")")/CMakeCache.txt" 2>/dev/null)}
cores=${cores:-build/tests/emulators/cores}
emulator_sources=$(realpath -m ../shared/emulators)

work=$(mktemp -d)
stop_everything() {
  local pid
  # An editor that a case could not stop (it ignores SIGINT, started in the background).
  if pid=$(cat "$work/app.pid" 2>/dev/null) && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null
  fi
  stop_xvfb
  rm -rf "$work"
}
trap stop_everything EXIT
trap 'exit 130' INT TERM

# ---------------------------------------------------------------- X server
# shellcheck source=tests/support/xvfb.sh
. tests/support/xvfb.sh
start_xvfb "$work" "$timeout_s" || exit 2
# No window manager: the X server gives the keyboard to the window we focus,
# the way a click-to-focus desktop would, and windows stay where Qt puts them.
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# ---------------------------------------------------------------- fixture
# shellcheck source=tests/e2e/fixture.sh
. tests/e2e/fixture.sh
fixture="$work/pristine.zs1"
make_pristine_state "$fixture"

# ---------------------------------------------------------------- targets
# shellcheck source=tests/e2e/targets.sh
. tests/e2e/targets.sh

# ---------------------------------------------------------------- helpers
fail() {
  echo "    $*" >&2
  echo "    visible windows: $(describe_windows)" >&2
  exit 1
}
# A case that cannot run here ends with this status, neither passed nor failed.
readonly skip_status=77
skip() {
  echo "$*" >"$case_dir/skipped"
  exit "$skip_status"
}

# Runs a command until it succeeds, for at most the timeout.
poll() {  # poll "what did not happen" command...
  local what=$1 deadline=$((SECONDS + timeout_s))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || fail "$what within ${timeout_s}s"
    sleep 0.05
  done
}

xdo() { timeout "$timeout_s" xdotool "$@" || fail "xdotool $* failed"; }

app_windows() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null; }

describe_windows() {
  local w list=''
  [ -n "${app_pid:-}" ] || { echo none; return; }
  for w in $(app_windows); do list+="$w \"$(xdotool getwindowname "$w" 2>/dev/null)\"; "; done
  echo "${list:-none}"
}

is_visible() { app_windows | grep -qx "$1"; }
is_gone() { ! is_visible "$1"; }
only_main_visible() { [ "$(app_windows)" = "$main" ]; }

# Prints a visible window other than the main window named $1 ('' for any).
find_other_window() {
  local w
  for w in $(app_windows); do
    [ "$w" != "${main:-}" ] || continue
    if [ -z "$1" ] || [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}
wait_for_window() {  # wait_for_window TITLE DESCRIPTION: prints the window
  poll "no $2 appeared" find_other_window "$1"
}

start_editor() {  # start_editor [FILE]: the editor, loading FILE as its command line asks
  cp "$fixture" "$save"
  "$editor" "$@" >"$case_dir/editor.log" 2>&1 &
  app_pid=$!
  echo "$app_pid" >"$work/app.pid"
  main=
  main=$(poll "the main window did not appear" main_window_shown) || exit 1
  focus "$main"
  local width
  read -r _ _ width _ < <(geometry "$main")
  [ "$width" -ge "$client_width" ] || fail "main window is $width pixels wide, expected $client_width"
}

main_window_shown() {
  kill -0 "$app_pid" 2>/dev/null || fail "the editor ended before its window appeared"
  find_other_window Thalorim
}

stop_editor() {
  if [ -n "${app_pid:-}" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
}

geometry() {  # prints x y width height
  # shellcheck disable=SC2034  # getwindowgeometry sets all six
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdo getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}

focus() { xdo windowfocus --sync "$1"; }
keys() { xdo key --clearmodifiers "$@"; }

# Clicks a screen point, then rests the pointer in a corner where no window
# is: a pointer left on an element would soon show its tool tip, one more window.
click_at() {  # click_at X Y
  xdo mousemove --sync "$1" "$2" click 1 mousemove --sync 1279 1023
}
# Clicks a target of the table in a window whose top-left corner is at X Y.
click_from() {  # click_from X Y TARGET
  local left top
  [ -n "${target[$3]:-}" ] || fail "no target named $3"
  read -r left top <<<"${target[$3]}"
  click_at $(($1 + left / 15)) $(($2 + top / 15))
}
# Clicks a target of the main window: its client area ends at the window's bottom.
click() {  # click TARGET
  local x y height
  read -r x y _ height < <(geometry "$main")
  click_from "$x" $((y + height - client_height)) "$1"
}

# Opens a menu of the main window by its access key and picks an entry by its own.
menu() {  # menu MENUKEY ENTRYKEY
  focus "$main"
  keys "alt+$1"
  wait_for_window '' "menu for Alt+$1" >/dev/null || exit 1
  keys "$2"
}

# Proves the main window takes input again and nothing stands in its way: a
# box the last command showed would swallow the keys and keep the menu shut.
main_answers() {
  local menu_window
  only_main_visible || fail "expected only the main window"
  focus "$main"
  keys alt+h
  menu_window=$(wait_for_window '' "Help menu (the main window does not answer)") || exit 1
  keys Escape
  poll "the Help menu did not close" is_gone "$menu_window"
  only_main_visible || fail "expected only the main window after the Help menu"
}

# Prints the title of a message box on one line, then its text: the text is
# selected and copied to the clipboard, which a stand-in held before, so an
# old text cannot pass. Run it in a subshell of its own.
read_box() {  # read_box WINDOW
  local x y w title stand_in marker="stand-in $RANDOM$RANDOM"
  title=$(xdotool getwindowname "$1")
  read -r x y w _ < <(geometry "$1")
  printf '%s' "$marker" | xclip -quiet -selection clipboard >/dev/null 2>&1 &
  stand_in=$!
  # shellcheck disable=SC2064  # the stand-in of this call, now
  trap "kill $stand_in 2>/dev/null" EXIT
  poll "the clipboard stand-in did not take the clipboard" clipboard_is "$marker"
  focus "$1"
  # The text's first line lies in the top row of the box.
  click_at $((x + w / 2)) $((y + 17))
  keys ctrl+a ctrl+c
  poll "the text of box \"$title\" was not copied" clipboard_is_not "$marker"
  echo "$title"
  xclip -o -selection clipboard
  # The stand-in ends once the editor took the clipboard from it.
  poll "the clipboard stand-in did not end" eval "! kill -0 $stand_in 2>/dev/null"
  wait "$stand_in" 2>/dev/null
}
clipboard_is() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }
clipboard_is_not() { ! clipboard_is "$1"; }

# Waits for the one box the last step should show, checks what it says and
# answers it with a key.
expect_box() {  # expect_box TITLE TEXT KEY
  local box shown title text
  box=$(wait_for_window "$1" "box titled \"$1\" saying \"$2\"") || exit 1
  shown=$(read_box "$box") || exit 1
  title=${shown%%$'\n'*}
  text=${shown#*$'\n'}
  if [ "$title" != "$1" ] || [ "$text" != "$2" ]; then
    fail "expected box \"$1\": \"$2\"; shown: \"$title\": \"$text\""
  fi
  focus "$box"
  keys "$3"
  poll "box \"$2\" did not close on $3" is_gone "$box"
}

# File > Load, then the dialog: types a path into its name box and confirms it with Enter.
# Prints the dialog, focused.
open_dialog() {
  local dialog
  menu f l
  dialog=$(wait_for_window Open "file dialog") || exit 1
  focus "$dialog"
  echo "$dialog"
}
load_by_typing() {  # load_by_typing PATH [wait-for-completion]
  local dialog
  dialog=$(open_dialog) || exit 1
  xdo type --delay 15 "$1"
  if [ "${2:-}" = wait-for-completion ]; then
    poll "no completion list under the name box" completion_list_shown "$dialog"
  fi
  keys Return
  poll "the file dialog did not close on Enter" is_gone "$dialog"
}
completion_list_shown() {  # completion_list_shown DIALOG
  local w
  for w in $(app_windows); do
    [ "$w" = "$main" ] || [ "$w" = "$1" ] || return 0
  done
  return 1
}

type_into() {  # type_into TARGET TEXT: a text box of the target table
  focus "$main"
  click "$1"
  keys ctrl+a
  xdo type --delay 15 "$2"
}

# File > Exit must end the process with status 0 and leave no window behind.
exit_by_menu() {
  local status
  menu f x
  poll "the editor did not end after File > Exit" eval "! kill -0 $app_pid 2>/dev/null"
  wait "$app_pid"
  status=$?
  app_pid=
  [ "$status" -eq 0 ] || fail "File > Exit ended the editor with status $status"
}

# Offsets (from 0) at which the save state differs from the fixture, then the bytes now there.
changed_offsets() { cmp -l "$fixture" "$save" | awk '{ printf "%s%d", sep, $1 - 1; sep = " " }'; }
bytes_at() { od -A n -t x1 -j "$1" -N "$2" "$save" | tr -d ' \n'; }
expect_unchanged() {
  cmp -s "$fixture" "$save" || fail "$1: the file changed at offsets $(changed_offsets)"
}
expect_changes() {  # expect_changes "OFFSETS" OFFSET HEX [OFFSET HEX]...
  local want=$1 now
  shift
  now=$(changed_offsets)
  [ "$now" = "$want" ] || fail "changed offsets: \"$now\", expected \"$want\""
  while (($#)); do
    now=$(bytes_at "$1" $((${#2} / 2)))
    [ "$now" = "$2" ] || fail "bytes at $1: $now, expected $2"
    shift 2
  done
}

# ---------------------------------------------------------------- cases
readonly saved="Saved, Happy Gaming!"

case_load_then_save_at_once() {
  start_editor
  load_by_typing "$save" wait-for-completion
  # The very first click after the dialog closed must reach the window.
  click save
  expect_box Thalorim "$saved" Return
  expect_unchanged "a save straight after loading"
  main_answers
  exit_by_menu
}

case_typed_value_changes_only_its_field() {
  start_editor
  load_by_typing "$save"
  click tab_player1
  type_into p1_hit_points 4660
  click save
  expect_box Thalorim "$saved" Return
  expect_changes "7207 7208" 7207 3412
  exit_by_menu
}

case_refused_value_shows_one_box() {
  start_editor
  load_by_typing "$save"
  type_into money 10000000  # one past its bound
  click save
  expect_box Thalorim "Please set Money to 9,999,999 or below" Return
  main_answers
  expect_unchanged "a refused save"
  exit_by_menu
}

case_cancel_in_file_dialog() {
  local dialog
  start_editor
  open_dialog >/dev/null || exit 1
  keys Escape
  expect_box Thalorim "Please load a file" Return
  main_answers
  expect_unchanged "a cancelled load before any file"

  load_by_typing "$save"
  type_into money 777           # not saved yet
  dialog=$(open_dialog) || exit 1
  keys Escape
  poll "the file dialog did not close on Escape" is_gone "$dialog"
  main_answers
  # Cancelling did not load the file again over the typed money.
  click save
  expect_box Thalorim "$saved" Return
  expect_changes "6807 6808 6809" 6807 09030000
  exit_by_menu
}

case_flag_prompts_from_keyboard() {
  start_editor
  load_by_typing "$save"
  click tab_items2
  expect_box "Edit Confirmation." \
    "Do you want to edit the Special Items? It will overwrite current items." alt+n
  click multi_key              # no edit mode, no byte changes
  click tab_magic
  expect_box "Edit Confirmation." \
    "Do you want to edit the Magic?  It will overwrite current Magic." Return
  click p1_life
  click p2_aero
  click save
  expect_box Thalorim "$saved" Return
  expect_changes "7243 7244 7371 7372" 7243 1000 7371 0100
  exit_by_menu
}

case_about_and_back() {
  local about before after ax ay
  start_editor
  before=$(geometry "$main")
  menu h a
  about=$(wait_for_window "About the Program" "About window") || exit 1
  is_gone "$main" || fail "the main window is still shown beside the About window"
  read -r ax ay _ _ < <(geometry "$about")
  click_from "$ax" "$ay" about_back
  poll "the main window did not come back after Back" is_visible "$main"
  poll "the About window did not hide after Back" is_gone "$about"
  after=$(geometry "$main")
  [ "$before" = "$after" ] || fail "the main window moved from $before to $after"
  main_answers
  expect_unchanged "About and Back"
  exit_by_menu
}

# Why the driver failed: the first line it wrote itself, else the end of its log.
driver_said() {
  grep -m 1 '^retroarch_driver:' "$case_dir/retroarch.log" || tail -n 3 "$case_dir/retroarch.log"
}

# The test ROM's pattern puts quantities and magic points above their
# bounds, and a save checks every box: those are typed within them.
type_pattern_into_bounds() {
  local box
  click tab_player1
  for box in p1_white_mp p1_black_mp p1_wizard_mp; do type_into "$box" 7; done
  click tab_player2
  for box in p2_white_mp p2_black_mp p2_wizard_mp; do type_into "$box" 7; done
  click tab_items
  for box in quantity_1 quantity_2 quantity_3 quantity_4; do type_into "$box" 9; done
}

# Money and player 1's hit points typed, with what the pattern leaves out of
# bounds; then Save, and File > Exit.
type_money_and_what_is_out_of_bounds() {
  type_into money 7654321
  click tab_player1
  type_into p1_hit_points 4660
  type_pattern_into_bounds
  click save
  expect_box Thalorim "$saved" Return
  exit_by_menu
}

# AFTER differs from BEFORE in the bytes of the fields typed above alone,
# with WRAM from byte BASE on (0 by default), and they hold the typed values.
expect_typed_values() {  # expect_typed_values BEFORE AFTER [BASE]
  local before=$1 after=$2 base=${3:-0} want='' sep='' now at
  # WRAM offsets: money 3716, quantities 3743 to 3749, player 1's hit points
  # 4116, magic points 4120 and 4248.
  for at in 3716 3717 3718 3719 3743 3745 3747 3749 4116 4117 4120 4121 4122 4248 4249 4250; do
    want+="$sep$((base + at))" sep=' '
  done
  now=$(cmp -l "$before" "$after" 2>&1 | awk '{ printf "%s%s", sep, ($1 ~ /^[0-9]+$/ ? $1 - 1 : $0); sep = " " }')
  [ "$now" = "$want" ] || fail "changed at \"$now\", expected the typed fields' bytes only: \"$want\""
  now=$(od -A n -t x1 -j $((base + 3716)) -N 4 "$after" | tr -d ' \n')
  [ "$now" = b1cb7400 ] || fail "money in WRAM is $now, expected b1cb7400 (7654321)"
  now=$(od -A n -t x1 -j $((base + 4116)) -N 2 "$after" | tr -d ' \n')
  [ "$now" = 3412 ] || fail "player 1's hit points in WRAM are $now, expected 3412 (4660)"
  for at in 3743 3745 3747 3749; do
    now=$(od -A n -t x1 -j $((base + at)) -N 1 "$after" | tr -d ' \n')
    [ "$now" = 09 ] || fail "quantity at WRAM $at is $now, expected 09"
  done
  for at in 4120 4121 4122 4248 4249 4250; do
    now=$(od -A n -t x1 -j $((base + at)) -N 1 "$after" | tr -d ' \n')
    [ "$now" = 07 ] || fail "magic points at WRAM $at are $now, expected 07"
  done
}

# RetroArch makes a state of the test ROM (RZIP-compressed, as it does by
# default), the window edits it, and RetroArch itself loads the result: its
# WRAM then differs from the state as made in the typed fields' bytes alone.
retroarch_round_trip() {  # retroarch_round_trip [DRIVER OPTION]...
  local driver=tests/emulators/retroarch_driver.sh
  local state="$case_dir/game.state" before="$case_dir/before.wram" after="$case_dir/after.wram" now
  [ -f "$rom" ] || fail "no test ROM at $rom; build first"
  bash "$driver" "$@" make "$rom" "$state" >"$case_dir/retroarch.log" 2>&1 ||
    fail "RetroArch made no state: $(driver_said)"
  bash "$driver" "$@" wram "$rom" "$state" "$before" >>"$case_dir/retroarch.log" 2>&1 ||
    fail "RetroArch did not load its own state: $(driver_said)"
  start_editor
  load_by_typing "$state"
  type_money_and_what_is_out_of_bounds
  now=$(od -A n -t x1 -N 8 "$state" | tr -d ' \n')
  [ "$now" = 23525a4950760123 ] || fail "the saved state starts $now, no longer RZIP's #RZIPv\\x01#"
  bash "$driver" "$@" wram "$rom" "$state" "$after" >>"$case_dir/retroarch.log" 2>&1 ||
    fail "RetroArch did not load the edited state: $(driver_said)"
  expect_typed_values "$before" "$after"
}

# Debian's RetroArch with its bsnes-mercury core.
case_retroarch_state_loads_in_retroarch() {
  retroarch_round_trip
}

# The same RetroArch with today's default SNES core, Snes9x 1.63, built by the
# test command: its states hold a Snes9x snapshot of version 14.
case_snes9x_state_loads_in_retroarch() {
  local core="$cores/snes9x_libretro.so"
  [ -d "$emulator_sources" ] ||
    skip "no emulator sources at $emulator_sources: put the pinned snes9x-<commit>.tar.gz and its SHA256SUMS there, and the test command builds $core"
  [ -f "$core" ] || fail "no Snes9x core at $core; the test libretro_cores_build builds it and says why not"
  retroarch_round_trip --core-path "$core"
}

# Standalone Snes9x 1.63's Linux program, built by the test command, saves a
# state of the test ROM with Shift+F1; the editor gets it on its command line.
# Unpacked, the saved state differs from the one given in the typed fields'
# bytes alone, behind the same gzip header, and the program loads it with
# -loadsnapshot and saves it again with those values in WRAM.
case_snes9x_standalone_state_from_the_command_line() {
  local driver=tests/emulators/snes9x_standalone/snes9x_driver.sh program state="$case_dir/Thalorim.000"
  local given="$case_dir/given.000" before="$case_dir/before.unpacked" after="$case_dir/after.unpacked"
  local resaved="$case_dir/resaved.000" again="$case_dir/again.unpacked" now
  # Where the test snes9x_standalone_build builds it, as the build's cache names it.
  program=$(sed -n 's/^SNES9X_STANDALONE:INTERNAL=//p' "$(dirname "$(dirname "$editor")")/CMakeCache.txt" 2>/dev/null)
  [ -d "$emulator_sources" ] ||
    skip "no emulator sources at $emulator_sources: put the pinned snes9x-1.63-<commit>.tar.gz and its SHA256SUMS there, and the test command builds standalone Snes9x"
  if [ -z "$program" ] || [ ! -x "$program" ]; then
    fail "no standalone Snes9x at \"$program\"; the test snes9x_standalone_build builds it and says why not"
  fi
  [ -f "$rom" ] || fail "no test ROM at $rom; build first"
  bash "$driver" --snes9x "$program" make "$rom" "$state" >"$case_dir/snes9x.log" 2>&1 ||
    fail "Snes9x made no state: $(grep -m 1 '^snes9x_driver:' "$case_dir/snes9x.log")"
  cp "$state" "$given"
  start_editor "$state"
  main_answers
  type_money_and_what_is_out_of_bounds

  now=$(od -A n -t x1 -N 10 "$state" | tr -d ' \n')
  [ "$now" = 1f8b0800000000000003 ] || fail "the saved state starts $now, not with the gzip header Snes9x wrote"
  gzip -dc <"$given" >"$before" || fail "the state given cannot be unpacked"
  gzip -dc <"$state" >"$after" || fail "the saved state cannot be unpacked: it is damaged"
  # Snes9x's RAM block, WRAM from byte 68,503 of the unpacked state on.
  now=$(dd if="$before" bs=1 skip=68492 count=11 status=none)
  [ "$now" = RAM:131072: ] || fail "no RAM block before byte 68,503 of the state given: \"$now\""
  expect_typed_values "$before" "$after" 68503

  bash "$driver" --snes9x "$program" reload "$rom" "$state" "$resaved" >>"$case_dir/snes9x.log" 2>&1 ||
    fail "Snes9x did not load the edited state: $(grep -m 1 '^snes9x_driver:' "$case_dir/snes9x.log")"
  gzip -dc <"$resaved" >"$again" || fail "the state Snes9x saved after the load cannot be unpacked"
  cmp -s -i 68492:68492 -n $((11 + 131072)) "$after" "$again" ||
    fail "WRAM in the state Snes9x saved after loading the edited one is not the edited WRAM"
}

# Mesen2's own state of a test ROM that writes byte i = (i * 7 + 3) & 255
# from $7E0E84 on, given on the editor's command line. The pattern puts
# money, player 1's experience, the quantities and player 2's magic points
# above their bounds, so those are typed too, with one stat. Unpacked, the
# saved state differs from the one given in the typed fields' bytes alone.
case_mesen2_state_from_the_command_line() {
  local real="$emulator_sources/states/mesen2-2.1.1-test-rom.mss" state="$case_dir/d128k_1.mss"
  local unpack unpacked before after wram flag want now at box what sep
  unpack="$(dirname "$(dirname "$editor")")/tests/emulators/mesen2_unpack"
  [ -f "$real" ] ||
    skip "no Mesen2 state at $real: put the project's shared folder, with emulators/states/mesen2-2.1.1-test-rom.mss, beside the project"
  [ -x "$unpack" ] || fail "no $unpack; build first"
  cat "$real" >"$state"  # writable, unlike the shared folder's copy
  start_editor "$state"
  main_answers
  type_into money 7654321
  click tab_player1
  type_into p1_experience 54321
  type_into p1_defense 77
  click tab_player2
  for box in p2_white_mp p2_black_mp p2_wizard_mp; do type_into "$box" 7; done
  click tab_items
  for box in quantity_1 quantity_2 quantity_3 quantity_4; do type_into "$box" 9; done
  click save
  expect_box Thalorim "$saved" Return
  exit_by_menu

  before="$case_dir/before.unpacked" after="$case_dir/after.unpacked"
  unpacked=$("$unpack" "$real" "$before") || fail "the state given cannot be unpacked"
  read -r wram _ <<<"$unpacked"
  unpacked=$("$unpack" "$state" "$after") || fail "the saved state cannot be unpacked: it is damaged"
  read -r at flag <<<"$unpacked"
  [ "$flag" = 1 ] || fail "the saved state's fields are no longer packed"
  [ "$at" = "$wram" ] || fail "work RAM moved in the saved state, from $wram to $at"
  # WRAM offsets: money 3716, quantities 3743 to 3749, player 1's experience
  # 4113 and defense 4131, player 2's magic points 4248.
  want='' sep=''
  for at in 3716 3717 3718 3719 3743 3745 3747 3749 4113 4114 4115 4131 4248 4249 4250; do
    want+="$sep$((wram + at))" sep=' '
  done
  now=$(cmp -l "$before" "$after" 2>&1 | awk '{ printf "%s%s", sep, ($1 ~ /^[0-9]+$/ ? $1 - 1 : $0); sep = " " }')
  [ "$now" = "$want" ] || fail "the unpacked state changed at \"$now\", expected the typed fields' bytes only: \"$want\""
  for box in "3716 b1cb7400 money" "4113 31d400 experience" "4131 4d defense" "3743 09 quantity" \
    "3749 09 quantity" "4248 070707 magic points"; do
    read -r at want what <<<"$box"
    now=$(od -A n -t x1 -j $((wram + at)) -N $((${#want} / 2)) "$after" | tr -d ' \n')
    [ "$now" = "$want" ] || fail "$what at WRAM $at is $now, expected $want"
  done
}

# Debian's ares program (v126, version "125") saves slot 1 of the test ROM
# with 8 KiB of cartridge RAM, and the editor gets the .bs1 file on its
# command line. Money and player 1's hit points are typed, and the values the ROM's pattern leaves out
# of bounds, as for RetroArch; the saved file differs from ares' own in those
# fields' bytes alone, with WRAM behind the header, the random generator's
# 20 bytes, the cartridge RAM and the processor's 98 bytes (at 8,843).
case_ares_state_from_the_command_line() {
  local driver=tests/emulators/ares/ares_program_driver.sh game_rom made state
  game_rom="$(dirname "$rom")/test_rom_sram.sfc"
  made="$case_dir/made.bs1" state="$case_dir/Thalorim.bs1"
  [ -f "$game_rom" ] || fail "no test ROM at $game_rom; build first"
  bash "$driver" "$case_dir/ares" make "$game_rom" "$made" >"$case_dir/ares.log" 2>&1 ||
    fail "ares made no state: $(tail -n 3 "$case_dir/ares.log")"
  cp "$made" "$state"
  start_editor "$state"
  main_answers
  type_money_and_what_is_out_of_bounds

  [ "$(stat -c %s "$state")" = "$(stat -c %s "$made")" ] || fail "the saved state's length changed"
  expect_typed_values "$made" "$state" 8843
}

# Two archives of bsnes's states, as made and as saved: the same entries in
# the same order, every one but ENTRY byte for byte as it was (its local
# record, its data, and its central record but for where it says the local
# one lies, which a longer or shorter state before it moves). The entry's
# state is unpacked from both into BEFORE_OUT and AFTER_OUT, and where WRAM
# starts in it is printed. Python's own ZIP reading and a few lines of nall's
# RLE, apart from the editor's code.
compare_bsnes_archives() {  # compare_bsnes_archives BEFORE AFTER ENTRY BEFORE_OUT AFTER_OUT
  python3 - "$@" <<'PY'
import struct, sys, zipfile

def entries(path):
    data = open(path, "rb").read()
    found = []
    for info in zipfile.ZipFile(path).infolist():
        at = info.header_offset
        name_length, extra_length = struct.unpack("<HH", data[at + 26:at + 30])
        end = at + 30 + name_length + extra_length + info.compress_size
        found.append((info.filename, data[at:end], data[end - info.compress_size:end]))
    directory = data[struct.unpack("<I", data[-6:-2])[0]:-22]
    records = []
    while directory:
        lengths = struct.unpack("<HHH", directory[28:34])
        size = 46 + sum(lengths)
        records.append(directory[:42] + directory[46:size])
        directory = directory[size:]
    return [(name, local, packed, record) for (name, local, packed), record in zip(found, records)]

def unpacked(entry):
    length = struct.unpack("<I", entry[4:8])[0]
    stream = entry[12:12 + length]
    size = struct.unpack("<Q", stream[:8])[0]
    state, at = bytearray(), 8
    while len(state) < size:
        control = stream[at]
        if control < 128:
            state += stream[at + 1:at + 2 + control]
            at += 2 + control
        else:
            state += stream[at + 1:at + 2] * ((control & 127) + 4)
            at += 2
    if at != len(stream) or len(state) != size:
        sys.exit("the state of %s does not unpack as bsnes packs it" % sys.argv[3])
    return bytes(state)

before, after = entries(sys.argv[1]), entries(sys.argv[2])
if [e[0] for e in before] != [e[0] for e in after]:
    sys.exit("the entries were %s, and are %s" % ([e[0] for e in before], [e[0] for e in after]))
for (name, local, packed, record), (_, local_now, packed_now, record_now) in zip(before, after):
    if name == sys.argv[3]:
        state = unpacked(packed)
        open(sys.argv[4], "wb").write(state)
        open(sys.argv[5], "wb").write(unpacked(packed_now))
        # The bare state is 282,231 bytes, WRAM at 644, after any cartridge RAM.
        print(644 + len(state) - 282231)
    elif (local, record) != (local_now, record_now):
        sys.exit("the entry %s changed" % name)
PY
}

# Standalone bsnes itself, built by the test command, saves two quick slots of
# the test ROM and Undo; the archive is given on the editor's command line,
# the dialog that asks which state is answered with the keyboard (the second
# most recent: quick slot 2), and the title names it. Saved, the archive
# differs in that entry alone, whose state unpacked differs in the typed
# fields' bytes alone.
case_bsnes_archive_from_the_command_line() {
  local program archive="$case_dir/game.bsz" made="$case_dir/made.bsz" dialog title base
  program=$(sed -n 's/^THALORIM_BSNES_PROGRAM:INTERNAL=//p' "$(dirname "$(dirname "$editor")")/CMakeCache.txt" 2>/dev/null)
  [ -d "$emulator_sources" ] ||
    skip "no emulator sources at $emulator_sources: put the pinned bsnes-<commit>.tar.gz and its SHA256SUMS there, and the test command builds standalone bsnes"
  [[ -n "$program" && -x "$program" ]] ||
    fail "no standalone bsnes at \"$program\"; the test bsnes_standalone_build builds it and says why not"
  [ -f "$rom" ] || fail "no test ROM at $rom; build first"
  bash tests/emulators/bsnes/bsnes_driver.sh --bsnes "$program" --slots 2 make "$rom" "$made" >"$case_dir/bsnes.log" 2>&1 ||
    fail "bsnes made no archive: $(tail -n 3 "$case_dir/bsnes.log")"
  cp "$made" "$archive"
  start_editor "$archive"
  dialog=$(wait_for_window "Choose a Save State" "dialog asking which state") || exit 1
  focus "$dialog"
  keys Down Return
  poll "the dialog asking which state did not close on Enter" is_gone "$dialog"
  title=$(xdotool getwindowname "$main")
  [ "$title" = "Thalorim - Quick slot 2" ] || fail "the title is \"$title\", not \"Thalorim - Quick slot 2\""
  main_answers
  type_money_and_what_is_out_of_bounds
  base=$(compare_bsnes_archives "$made" "$archive" "Quick/Slot 2.bst" "$case_dir/before.state" "$case_dir/after.state" 2>&1) ||
    fail "$base"
  expect_typed_values "$case_dir/before.state" "$case_dir/after.state" "$((base))"
}

all_cases=(
  load_then_save_at_once
  typed_value_changes_only_its_field
  refused_value_shows_one_box
  cancel_in_file_dialog
  flag_prompts_from_keyboard
  about_and_back
  retroarch_state_loads_in_retroarch
  snes9x_state_loads_in_retroarch
  snes9x_standalone_state_from_the_command_line
  mesen2_state_from_the_command_line
  ares_state_from_the_command_line
  bsnes_archive_from_the_command_line
)
read -r -a cases <<<"${E2E_CASES:-${all_cases[*]}}"

passed=0
failed=0
skipped=0
for name in "${cases[@]}"; do
  case_dir="$work/$name"
  mkdir "$case_dir"
  save="$case_dir/game.zs1"
  (
    trap stop_editor EXIT
    "case_$name"
  )
  status=$?
  if ((status == 0)); then
    echo "PASS $name"
    passed=$((passed + 1))
  elif ((status == skip_status)) && [ -f "$case_dir/skipped" ]; then
    echo "SKIP $name: $(<"$case_dir/skipped")"
    skipped=$((skipped + 1))
  else
    echo "FAIL $name"
    [ ! -f "$case_dir/editor.log" ] || sed 's/^/    editor: /' "$case_dir/editor.log" | grep -v XDG_RUNTIME_DIR >&2
    failed=$((failed + 1))
  fi
done

if ((failed)) && [ -s "$work/xvfb.log" ]; then
  sed 's/^/    Xvfb: /' "$work/xvfb.log" >&2
fi
summary="e2e: $passed passed, $failed failed"
((skipped == 0)) || summary+=", $skipped skipped"
echo "$summary"
[ "$failed" -eq 0 ]
