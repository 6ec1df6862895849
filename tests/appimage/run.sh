#!/usr/bin/env bash
# Runs the AppImage where a player would: in a minimal Debian 12 root and in a
# Debian 13 root, neither with Qt nor the window's faces, through
# --appimage-extract-and-run (no FUSE there), and on this machine mounted
# through FUSE. Each run opens a ZSNES state, then an RZIP state, given on the
# command line, and money is typed and saved from outside; each file must
# differ in the money's bytes alone. Nothing in the roots may change, their
# /usr least of all.
# Then the metadata inside, and what the image holds. Prints PASS, FAIL or
# SKIP per case and exits non-zero on any failure.
#   APPIMAGE        the AppImage (default: the one scripts/appimage.sh makes)
#   THALORIM_CACHE  where the roots are kept (default /var/cache/thalorim-editor)
#   APPIMAGE_TIMEOUT seconds to wait for any one window or file (default 60)
#   APPIMAGE_CASES  names of the cases to run (default all)
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 2

version=$(sed -n 's/^project(thalorim_editor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
appimage=$(realpath -m "${APPIMAGE:-build-appimage/Thalorim_Editor-$version-x86_64.AppImage}")
cache=${THALORIM_CACHE:-/var/cache/thalorim-editor}
timeout_s=${APPIMAGE_TIMEOUT:-60}
[ -x "$appimage" ] || { echo "appimage: no AppImage at $appimage; run scripts/appimage.sh" >&2; exit 2; }
host_qt_plugins=$(/usr/lib/qt6/bin/qtpaths6 --query QT_INSTALL_PLUGINS) || exit 2
bash scripts/install-packages.sh debootstrap xvfb xdotool fuse3 perl appstream desktop-file-utils squashfs-tools >/dev/null ||
  exit 2

# What any desktop system has, and nothing more: fontconfig, OpenGL and EGL
# (GLVND's libGL, libEGL and libOpenGL, which bring the graphics driver) and
# the X11 client library. minbase brings the rest of what every Debian has
# (bash, coreutils, libstdc++ for apt).
readonly root_packages=fontconfig,libgl1,libegl1,libopengl0,libx11-6

# A Debian root made once per machine by debootstrap and kept in the cache,
# named for its suite and packages. Prints its folder; fails where the archive
# does not offer the suite.
debian_root() {  # debian_root SUITE
  local dir
  dir=$cache/roots/$1-$(echo "$1 $root_packages" | sha256sum | cut -c1-12)
  if [ ! -f "$dir/.complete" ]; then
    rm -rf "$dir.partial"
    mkdir -p "$cache/roots"
    debootstrap --variant=minbase --include="$root_packages" "$1" "$dir.partial" http://deb.debian.org/debian \
      >"$cache/roots/$1.log" 2>&1 || { rm -rf "$dir.partial"; return 1; }
    touch "$dir.partial/.complete"
    mv "$dir.partial" "$dir"
  fi
  echo "$dir"
}

work=$(mktemp -d)
run_pid=
stop_everything() {
  [ -z "$run_pid" ] || kill -- "-$run_pid" 2>/dev/null
  stop_xvfb
  rm -rf "$work"
}
trap stop_everything EXIT
trap 'exit 130' INT TERM

# shellcheck source=tests/support/xvfb.sh
. tests/support/xvfb.sh
start_xvfb "$work" "$timeout_s" || exit 2
# shellcheck source=tests/e2e/fixture.sh
. tests/e2e/fixture.sh
# shellcheck source=tests/e2e/targets.sh
. tests/e2e/targets.sh

# ---------------------------------------------------------------- fixtures
# A ZSNES state of seeded bytes, as the end-to-end stage makes it; and the same
# game in RetroArch's RZIP file, a bare Snes9x 2005 state (known by its size,
# 562,192 bytes, WRAM at 0x10C4C) around the same bytes. ZSNES keeps WRAM at
# 3091, so the game's fields lie 65,593 bytes further on in the RZIP state.
make_pristine_state "$work/pristine.zs1"
perl -e 'srand(20261218); print map { chr int rand 256 } 1 .. 65593' >"$work/core.bin"
cat "$work/pristine.zs1" >>"$work/core.bin"
perl -e 'srand(20261219); print map { chr int rand 256 } 1 .. 562192 - 65593 - 272 * 1024' >>"$work/core.bin"

# RZIP: "#RZIPv\x01#", the chunk size and the whole size, then each chunk's
# length and its zlib stream.
rzip() {  # rzip IN OUT
  perl -MCompress::Zlib -e '
    local $/; open my $in, "<:raw", $ARGV[0] or die; my $data = <$in>; my $chunk = 131072;
    open my $out, ">:raw", $ARGV[1] or die;
    print $out "#RZIPv\x01#", pack("V", $chunk), pack("Q<", length $data);
    for (my $at = 0; $at < length $data; $at += $chunk) {
      my $z = compress(substr($data, $at, $chunk)); print $out pack("V", length $z), $z;
    }' "$1" "$2"
}
unrzip() {  # unrzip IN OUT
  perl -MCompress::Zlib -e '
    local $/; open my $in, "<:raw", $ARGV[0] or die; my $data = <$in>;
    die "no RZIP header\n" unless substr($data, 0, 8) eq "#RZIPv\x01#";
    open my $out, ">:raw", $ARGV[1] or die;
    for (my $at = 20; $at < length $data;) {
      my $length = unpack("V", substr($data, $at, 4)); my $chunk = uncompress(substr($data, $at + 4, $length));
      die "a chunk does not inflate\n" unless defined $chunk; print $out $chunk; $at += 4 + $length;
    }' "$1" "$2"
}
rzip "$work/core.bin" "$work/pristine.state"

# ---------------------------------------------------------------- helpers
fail() { echo "    $*" >&2; exit 1; }
skip() { echo "$*" >"$case_dir/skipped"; exit 77; }
poll() {  # poll "what did not happen" command...
  local what=$1 deadline=$((SECONDS + timeout_s))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || fail "$what within ${timeout_s}s"
    sleep 0.1
  done
}
xdo() { timeout "$timeout_s" xdotool "$@" || fail "xdotool $* failed"; }
# Only the editor runs on this X server.
windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null; }
other_window() {  # other_window TITLE: a visible window so titled, not the main one
  local w
  for w in $(windows_named "$1"); do [ "$w" = "$main" ] || { echo "$w"; return 0; }; done
  return 1
}
# A menu has no title: any window of the editor's but the main one.
menu_shown() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$editor" 2>/dev/null); do [ "$w" = "$main" ] || return 0; done
  return 1
}
running() { kill -0 "$run_pid" 2>/dev/null; }
main_shown() {
  running || fail "the AppImage ended before its window appeared: $(tail -n 5 "$case_dir/run.log")"
  windows_named Thalorim | head -n 1 | grep .
}
click() {  # click TARGET: a point of the main window's table, in twips
  # shellcheck disable=SC2034  # getwindowgeometry sets all six
  local X Y WIDTH HEIGHT SCREEN WINDOW left top
  eval "$(xdo getwindowgeometry --shell "$main")"
  read -r left top <<<"${target[$1]}"
  xdo mousemove --sync $((X + left / 15)) $((Y + HEIGHT - client_height + top / 15)) click 1 mousemove --sync 1279 1023
}

# Starts the AppImage with a state on its command line, types money, saves,
# and ends it by File > Exit.
#   extract-and-run ROOT: chrooted into ROOT as its user nobody, as a player
#     runs it, in a mount namespace of its own where the root's /tmp is a
#     fresh tmpfs holding the X socket, the case's folder and the AppImage
#     (bound in), so nothing on the root's disk changes
#   fuse: on this machine, the AppImage mounting itself
edit_money() {  # edit_money MODE ROOT STATE
  local mode=$1 root=$2 state=$3 box width
  case $mode in
    extract-and-run)
      # shellcheck disable=SC2016  # the inner script's own variables
      setsid unshare --mount --propagation private bash -c '
        set -e
        root=$1 case_dir=$2 appimage=$3 state=$4 display=$5
        mount -t tmpfs tmpfs "$root/tmp"
        mkdir -p "$root/tmp/.X11-unix" "$root/tmp/case" "$root/tmp/home" "$root/tmp/runtime"
        chmod 700 "$root/tmp/runtime"
        chown 65534:65534 "$root/tmp/home" "$root/tmp/runtime"
        mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
        mount --bind "$case_dir" "$root/tmp/case"
        touch "$root/tmp/Thalorim.AppImage"
        mount --bind -o ro "$appimage" "$root/tmp/Thalorim.AppImage"
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        exec chroot --userspec=65534:65534 "$root" /usr/bin/env -i DISPLAY="$display" HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/runtime \
          PATH=/usr/bin:/bin LANG=C.UTF-8 /tmp/Thalorim.AppImage --appimage-extract-and-run "/tmp/case/$state"
      ' _ "$root" "$case_dir" "$appimage" "$state" "$DISPLAY" >"$case_dir/run.log" 2>&1 &
      ;;
    fuse)
      # A player's environment may name the system's Qt plugins: Qt must still
      # load only the image's.
      [ -d "$case_dir/home" ] || mkdir -m 700 "$case_dir/home" "$case_dir/runtime"
      setsid env -i DISPLAY="$DISPLAY" HOME="$case_dir/home" XDG_RUNTIME_DIR="$case_dir/runtime" \
        PATH=/usr/bin:/bin LANG=C.UTF-8 QT_PLUGIN_PATH="$host_qt_plugins" \
        QT_QPA_PLATFORM_PLUGIN_PATH="$host_qt_plugins/platforms" \
        "$appimage" "$case_dir/$state" >"$case_dir/run.log" 2>&1 &
      ;;
  esac
  run_pid=$!
  main=
  main=$(poll "the main window did not appear" main_shown) || exit 1
  check_runs_from_inside "$mode" "$root"
  width=$(xdo getwindowgeometry --shell "$main" | sed -n 's/^WIDTH=//p')
  [ "$width" -ge "$client_width" ] || fail "the main window is $width pixels wide, expected $client_width"
  xdo windowfocus --sync "$main"
  click money
  xdo key --clearmodifiers ctrl+a
  xdo type --delay 15 7654321
  click save
  box=$(poll "no box after Save" other_window Thalorim) || exit 1
  xdo windowfocus --sync "$box"
  xdo key --clearmodifiers Return
  poll "the box did not close" eval "! windows_named Thalorim | grep -qx $box"
  # By now the editor has loaded all it loads.
  if [ "$root" = / ]; then only_plugins_inside; else about_and_back && only_the_systems_own; fi
  xdo windowfocus --sync "$main"
  xdo key --clearmodifiers alt+f
  poll "no File menu" menu_shown || exit 1
  xdo key --clearmodifiers x
  poll "the AppImage did not end after File > Exit" eval '! running'
  wait "$run_pid" || fail "the AppImage ended with status $?: $(tail -n 5 "$case_dir/run.log")"
  run_pid=
}

# The editor process of this run: under the root's folder when chrooted.
editor_pid() {  # editor_pid ROOT
  local pid
  for pid in $(pgrep -x thalorim-editor); do
    [ "$(readlink "/proc/$pid/root")" = "$1" ] || continue
    [ "$(ps -o sid= -p "$pid" | tr -d ' ')" = "$run_pid" ] && { echo "$pid"; return 0; }
  done
  return 1
}
check_runs_from_inside() {  # check_runs_from_inside MODE ROOT
  local pid exe
  if [ "$1" = fuse ]; then
    pid=$(poll "no editor process of this run" editor_pid /) || exit 1
    editor=$pid
    exe=$(readlink "/proc/$pid/exe")
    mount_point=${exe%/usr/bin/thalorim-editor}
    grep -q " $mount_point fuse" /proc/mounts ||
      fail "the editor runs from $exe, not from a FUSE mount of the AppImage"
  else
    # The root has neither face: the window shows those carried inside.
    pid=$(poll "no editor process of this run" editor_pid "$2") || exit 1
    editor=$pid
    face_loaded LiberationSansNarrow-Regular.ttf
  fi
}
# Every library the editor maps from the root is one the image leaves to the
# system (scripts/appimage/bundle.cmake): glibc's, GLVND's, and libX11 with
# the libxcb it is built on and what that loads. Anything else is missing
# from the image, or taken from the root in place of the image's copy.
only_the_systems_own() {
  local from_root
  from_root=$(awk '$6 ~ /\.so/ && $6 !~ /\/appimage_extracted_/ { print $6 }' "/proc/$editor/maps" | sort -u |
    grep -Ev '/(ld-linux-x86-64\.so\.2|lib(c|m|GL|EGL|GLX|GLdispatch|OpenGL|X11|xcb|Xau|Xdmcp)\.so[.0-9]*)$')
  [ -z "$from_root" ] || fail "the editor loads from the root: $from_root"
}
# On this machine, whose Qt has plugins of every kind: each plugin the editor
# maps lies inside its own mount.
only_plugins_inside() {
  local outside
  outside=$(awk -v inside="$mount_point/" '$6 ~ /\/plugins\// && index($6, inside) != 1 { print $6 }' \
    "/proc/$editor/maps" | sort -u)
  [ -z "$outside" ] || fail "the editor loads Qt plugins from outside the AppImage: $outside"
}
face_loaded() {  # face_loaded FILE: the editor has mapped the face carried inside
  poll "the window did not load $1 from inside the AppImage" \
    grep -q "/usr/share/thalorim-editor/fonts/$1\$" "/proc/$editor/maps"
}
# Help > About shows the signature in Comic Neue; Back returns to the main window.
about_and_back() {
  local about X Y left top
  xdo windowfocus --sync "$main"
  xdo key --clearmodifiers alt+h
  poll "no Help menu" menu_shown || exit 1
  xdo key --clearmodifiers a
  about=$(poll "no About window" other_window "About the Program") || exit 1
  face_loaded ComicNeue-Regular.otf
  eval "$(xdo getwindowgeometry --shell "$about" | grep '^[XY]=')"
  read -r left top <<<"${target[about_back]}"
  xdo mousemove --sync $((X + left / 15)) $((Y + top / 15)) click 1 mousemove --sync 1279 1023
  poll "the main window did not come back after Back" eval "windows_named Thalorim | grep -qx $main"
}

# Offsets (from 0) at which two files differ.
changed() { cmp -l "$1" "$2" | awk '{ printf "%s%d", sep, $1 - 1; sep = " " }'; }
expect_money() {  # expect_money BEFORE AFTER MONEY_OFFSET
  local now
  now=$(changed "$1" "$2")
  # 1234567 (87 d6 12 00) became 7654321 (b1 cb 74 00).
  [ "$now" = "$3 $(($3 + 1)) $(($3 + 2))" ] || fail "changed at \"$now\", expected the money's bytes at $3 alone"
  now=$(od -A n -t x1 -j "$3" -N 4 "$2" | tr -d ' \n')
  [ "$now" = b1cb7400 ] || fail "money saved as $now, expected b1cb7400"
}

# Every file of a root, /usr among them: path, type, size, mode, time, link.
root_listing() { (cd "$1" && find . -xdev -printf '%p %y %s %m %T@ %l\n' | sort); }

# ---------------------------------------------------------------- cases
# One run of the AppImage per row: the same two states, where it must work.
run_case() {  # run_case MODE SUITE NEED
  local mode=$1 suite=$2 need=$3 root=/
  if [ "$suite" != host ] && ! root=$(debian_root "$suite"); then
    [ "$need" = if-offered ] || fail "no $suite root: $(tail -n 2 "$cache/roots/$suite.log")"
    skip "Debian's archive does not offer $suite here: $(tail -n 2 "$cache/roots/$suite.log")"
  fi
  [ "$mode" != fuse ] || [ -c /dev/fuse ] || skip "this machine has no /dev/fuse"
  if [ "$suite" != host ]; then
    root_listing "$root" >"$case_dir/root.before"
  fi
  # The player's own files: the root's nobody owns them, and their folder.
  chown 65534:65534 "$case_dir"
  cp "$work/pristine.zs1" "$case_dir/game.zs1"
  chown 65534:65534 "$case_dir/game.zs1"
  edit_money "$mode" "$root" game.zs1
  expect_money "$work/pristine.zs1" "$case_dir/game.zs1" 6807

  cp "$work/pristine.state" "$case_dir/game.state"
  chown 65534:65534 "$case_dir/game.state"
  edit_money "$mode" "$root" game.state
  [ "$(head -c 8 "$case_dir/game.state")" = $'#RZIPv\x01#' ] || fail "the saved state is no longer RZIP"
  unrzip "$case_dir/game.state" "$case_dir/saved.bin" || fail "the saved RZIP state does not unpack"
  expect_money "$work/core.bin" "$case_dir/saved.bin" $((65593 + 6807))

  if [ "$suite" != host ]; then
    root_listing "$root" | diff "$case_dir/root.before" - >"$case_dir/root.diff" ||
      fail "the root changed: $(head -n 5 "$case_dir/root.diff")"
  fi
}

case_metadata() {
  local tree=$case_dir/squashfs-root stray
  (cd "$case_dir" && "$appimage" --appimage-extract >/dev/null) || fail "the AppImage does not extract"
  appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.xml >"$case_dir/appstream.log" 2>&1 ||
    fail "appstreamcli: $(cat "$case_dir/appstream.log")"
  desktop-file-validate "$tree/thalorim-editor.desktop" || fail "desktop-file-validate found the above"
  stray=$(cd "$tree" && find . -mindepth 1 -maxdepth 1 ! -name usr ! -name AppRun ! -name thalorim-editor.desktop \
    ! -name thalorim-editor.png ! -name .DirIcon)
  [ -z "$stray" ] || fail "files outside usr/: $stray"
  [ "$(readlink "$tree/.DirIcon")" = thalorim-editor.png ] || fail ".DirIcon does not lead to the icon"
  # Left out by design: what every system supplies (scripts/appimage/bundle.cmake).
  stray=$(cd "$tree/usr/lib" && find . -regextype egrep -regex '\./(ld-linux|lib(c|m|GL|EGL|GLX|X11|xcb)\.so).*')
  [ -z "$stray" ] || fail "the image carries the system's own libraries: $stray"
}

#     name               how it runs      where     the root
cases=(
  "debian12           extract-and-run  bookworm  required"
  "debian13           extract-and-run  trixie    if-offered"
  "fuse_on_this_host  fuse             host      -"
  "metadata           -                -         -"
)

# The roots the chosen cases need, made side by side where the cache lacks
# them (each takes minutes, mostly waiting on the archive).
making=()
for row in "${cases[@]}"; do
  read -r name mode suite need <<<"$row"
  [[ " ${APPIMAGE_CASES:-$name} " == *" $name "* && $mode == extract-and-run ]] || continue
  debian_root "$suite" >/dev/null &
  making+=($!)
done
((${#making[@]} == 0)) || wait "${making[@]}"

passed=0 failed=0 skipped=0
for row in "${cases[@]}"; do
  read -r name mode suite need <<<"$row"
  [[ " ${APPIMAGE_CASES:-$name} " == *" $name "* ]] || continue
  case_dir=$work/$name
  mkdir "$case_dir"
  (
    # A case that failed leaves no editor behind for the next.
    trap '[ -z "$run_pid" ] || kill -- "-$run_pid" 2>/dev/null' EXIT
    if [ "$name" = metadata ]; then case_metadata; else run_case "$mode" "$suite" "$need"; fi
  )
  status=$?
  if ((status == 0)); then
    echo "PASS $name"
    passed=$((passed + 1))
  elif ((status == 77)) && [ -f "$case_dir/skipped" ]; then
    echo "SKIP $name: $(<"$case_dir/skipped")"
    skipped=$((skipped + 1))
  else
    echo "FAIL $name"
    [ ! -f "$case_dir/run.log" ] || sed 's/^/    run: /' "$case_dir/run.log" >&2
    failed=$((failed + 1))
  fi
done
summary="appimage: $passed passed, $failed failed"
((skipped == 0)) || summary+=", $skipped skipped"
echo "$summary"
[ "$failed" -eq 0 ]
