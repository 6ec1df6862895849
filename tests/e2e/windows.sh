#!/usr/bin/env bash
# Drives the Windows program as a Windows user gets it, under Wine on an X
# server of its own: the portable zip unpacked into a fresh folder, the
# editor started with a save state (of a name outside the ANSI code page) on
# its command line, money and player 1's hit points typed and saved; then the
# installer run silently, and the copy it installed, with libmagic's
# database beside it as in the zip, started. Prints PASS or
# FAIL per case and exits non-zero on any failure.
#   windows.sh [BUILD_DIR]   the Windows build (default build-windows)
#   E2E_TIMEOUT              seconds to wait for any one window or file (default 60)
# shellcheck disable=SC2317  # the cases and the trap are called by name
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 2

build_dir=$(realpath "${1:-build-windows}")
timeout_s=${E2E_TIMEOUT:-60}
zip=$(find "$build_dir" -maxdepth 1 -name 'thalorim-editor-*-windows-x86_64.zip' | head -n 1)
installer=$(find "$build_dir" -maxdepth 1 -name 'thalorim-editor-*-windows-x86_64.exe' | head -n 1)
if [ ! -f "$zip" ] || [ ! -f "$installer" ]; then
  echo "e2e-windows: no zip or installer in $build_dir; run scripts/windows.sh" >&2
  exit 2
fi

work=$(mktemp -d)
export WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# shellcheck source=tests/support/xvfb.sh
. tests/support/xvfb.sh
stop_everything() {
  wineserver -k 2>/dev/null
  stop_xvfb
  rm -rf "$work"
}
trap stop_everything EXIT
trap 'exit 130' INT TERM

start_xvfb "$work" "$timeout_s" || exit 2
unset QT_QPA_PLATFORM QT_STYLE_OVERRIDE QT_SCALE_FACTOR
wineboot --init >"$work/wineboot.log" 2>&1
wineserver --wait

fail() {
  echo "    $*" >&2
  exit 1
}
poll() {  # poll "what did not happen" command...
  local what=$1 deadline=$((SECONDS + timeout_s))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || fail "$what within ${timeout_s}s"
    sleep 0.1
  done
}
xdo() { timeout "$timeout_s" xdotool "$@" || fail "xdotool $* failed"; }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
found_window() { [ -n "$(window_named "$1")" ]; }
geometry() {  # prints x y width height
  # shellcheck disable=SC2034  # getwindowgeometry sets all six
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdo getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}

# shellcheck source=tests/e2e/targets.sh
. tests/e2e/targets.sh
click() {  # click WINDOW TARGET: the client area ends at the window's bottom
  local x y height left top
  read -r x y _ height < <(geometry "$1")
  read -r left top <<<"${target[$2]}"
  xdo mousemove --sync $((x + left / 15)) $((y + height - client_height + top / 15)) click 1
}
type_into() {  # type_into WINDOW TARGET TEXT
  click "$1" "$2"
  xdo key --clearmodifiers ctrl+a
  xdo type --delay 20 "$3"
}

# shellcheck source=tests/e2e/fixture.sh
. tests/e2e/fixture.sh

# The changed bytes, as "offset:value" in decimal offsets and hex values.
# cmp -l gives 1-based offsets and the bytes in octal.
changes() {
  local offset new sep=
  while read -r offset _ new; do
    printf '%s%d:%02x' "$sep" $((offset - 1)) $((8#$new))
    sep=' '
  done < <(cmp -l "$1" "$2")
}

# Boxes and dialogs are told by being new: Wine keeps windows of its own shown too.
visible_windows() { xdotool search --onlyvisible --name '.*' 2>/dev/null | sort; }
new_window() { comm -13 <(echo "$1") <(visible_windows) | head -n 1; }  # new_window BEFORE
shows_new_window() { [ -n "$(new_window "$1")" ]; }
shows_no_new_window() { [ -z "$(new_window "$1")" ]; }

# The portable program, unpacked once into a fresh folder.
portable_exe() {
  local folder="$work/portable"
  if [ ! -d "$folder" ]; then
    mkdir -p "$folder"
    unzip -q "$zip" -d "$folder"
  fi
  find "$folder" -name thalorim-editor.exe | head -n 1
}

start_editor() {  # start_editor EXE [STATE]; prints the main window
  # Started from a subshell: wineserver -k ends it, and no shell reports that.
  (wine "$@" >>"$work/editor.log" 2>&1 &)
  poll "the main window did not appear" found_window 'Thalorim.*'
  window_named 'Thalorim.*'
}

save_and_confirm() {  # save_and_confirm MAIN: Save, then Enter on the box that says so
  local before
  before=$(visible_windows)
  click "$1" save
  poll "no box said the save was done" shows_new_window "$before"
  xdo windowfocus --sync "$(new_window "$before")"
  xdo key Return
  poll "the box stayed" shows_no_new_window "$before"
}

case_edit_from_the_portable_zip() {
  local exe state main folder
  exe=$(portable_exe)
  [ -n "$exe" ] || fail "no thalorim-editor.exe in $zip"
  folder=$(dirname "$exe")
  mkdir -p "$work/saves"
  # Greek and Japanese letters: outside the ANSI code page of a Western Windows.
  state="$work/saves/Θαλόριμ 日本.zst"
  make_pristine_state "$state"
  cp "$state" "$work/before.zst"
  local unpacked
  unpacked=$(cd "$folder" && find . | sort)
  main=$(start_editor "$exe" "$(windows_path "$state")")
  xdo windowfocus --sync "$main"
  type_into "$main" money 7654321
  click "$main" tab_player1
  type_into "$main" p1_hit_points 4660
  save_and_confirm "$main"
  local now
  now=$(changes "$work/before.zst" "$state")
  # money 7654321 = 0x74cbb1 at 6807; hit points 4660 = 0x1234 at 7207
  [ "$now" = "6807:b1 6808:cb 6809:74 7207:34 7208:12" ] ||
    fail "the save changed \"$now\", expected money and player 1's hit points only"
  wineserver -k
  # Portable: nothing written beside the program, nothing left beside the save.
  [ "$(cd "$folder" && find . | sort)" = "$unpacked" ] || fail "the editor wrote into its own folder"
  [ "$(ls -A "$work/saves")" = "$(basename "$state")" ] || fail "files left beside the save: $(ls -A "$work/saves")"
}

# File > Load opens Windows' own dialog; a name typed there loads.
case_load_through_windows_own_dialog() {
  local exe state main
  exe=$(portable_exe)
  mkdir -p "$work/dialog"
  state="$work/dialog/slot.zst"
  make_pristine_state "$state"
  cp "$state" "$work/before-dialog.zst"
  main=$(start_editor "$exe")
  xdo windowfocus --sync "$main"
  local before
  before=$(visible_windows)
  xdo key alt+f
  xdo key l
  poll "no file dialog opened" shows_new_window "$before"
  xdo type --delay 20 "$(windows_path "$state")"
  xdo key Return
  poll "the file dialog stayed" shows_no_new_window "$before"
  xdo windowfocus --sync "$main"
  type_into "$main" money 7654321
  save_and_confirm "$main"
  local now
  now=$(changes "$work/before-dialog.zst" "$state")
  [ "$now" = "6807:b1 6808:cb 6809:74" ] || fail "the save changed \"$now\", expected money only"
  wineserver -k
}

case_installer_installs_a_copy_that_starts() {
  wine "$installer" /S >"$work/installer.log" 2>&1 || fail "the installer failed: $(tail -n 3 "$work/installer.log")"
  timeout "$timeout_s" wineserver --wait || fail "the installer did not end"
  local installed folder
  installed=$(winepath -u 'C:\Program Files\Thalorim Editor\thalorim-editor.exe' 2>/dev/null)
  [ -f "$installed" ] || fail "nothing installed at C:\\Program Files\\Thalorim Editor\\thalorim-editor.exe"
  folder=$(dirname "$installed")
  [ -f "$(winepath -u 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Thalorim Editor\Thalorim Editor.lnk' 2>/dev/null)" ] ||
    fail "no Start menu entry"
  # libmagic's database beside it, the zip's, which the portable program reads.
  cmp -s "$folder/magic.mgc" "$(dirname "$(portable_exe)")/magic.mgc" ||
    fail "the installed copy has not the zip's magic.mgc beside it"
  wine reg query 'HKLM\Software\Classes\.zst\OpenWithList\thalorim-editor.exe' >/dev/null 2>&1 ||
    fail "no \"Open with\" entry for .zst"
  # Offered, never made the default: the extension names no program of its own.
  ! wine reg query 'HKLM\Software\Classes\.zst' /ve 2>/dev/null | grep -v '(value not set)' | grep -q REG_SZ ||
    fail "the installer took .zst for itself"
  start_editor "$installed" >/dev/null
  wineserver -k
  wine "$folder/Uninstall.exe" /S >"$work/uninstaller.log" 2>&1 || fail "the uninstaller failed"
  # It runs on from a copy of itself, which wineserver --wait sees through.
  poll "the uninstaller left the program" test ! -e "$installed"
  timeout "$timeout_s" wineserver --wait
  ! wine reg query 'HKLM\Software\Classes\.zst\OpenWithList\thalorim-editor.exe' >/dev/null 2>&1 ||
    fail "the uninstaller left the \"Open with\" entry"
}

status=0
for name in edit_from_the_portable_zip load_through_windows_own_dialog installer_installs_a_copy_that_starts; do
  if (set -e; "case_$name"); then
    echo "PASS $name"
  else
    echo "FAIL $name"
    status=1
  fi
  # Whatever a failed case left running.
  wineserver -k 2>/dev/null
done
exit "$status"
