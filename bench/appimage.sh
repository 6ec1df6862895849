#!/usr/bin/env bash
# The AppImage's size, and its start-up against the same program run straight
# from its build folder against Debian's Qt, as the .deb installs it: through
# FUSE, and through --appimage-extract-and-run (which unpacks the image to
# /tmp on every start). Each start is timed from launch to the main window
# mapped on an X server of its own (the first moment an outside program can
# see it), then the process is ended. Medians of RUNS starts (default 7),
# interleaved, after one untimed start of each.
#   appimage.sh APPIMAGE EDITOR [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
appimage=$(realpath "$1") editor=$(realpath "$2") runs=${3:-7}

work=$(mktemp -d)
pid=
finish() {
  [ -z "$pid" ] || kill -- "-$pid" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap finish EXIT
# shellcheck source=tests/support/xvfb.sh
. tests/support/xvfb.sh
start_xvfb "$work" 30
mkdir -m 700 "$work/runtime"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
start_once() {  # start_once COMMAND...: prints milliseconds to the window
  local began deadline
  began=$(now_ms)
  setsid env -i DISPLAY="$DISPLAY" HOME="$work" XDG_RUNTIME_DIR="$work/runtime" PATH=/usr/bin:/bin \
    LANG=C.UTF-8 QT_QPA_PLATFORM=xcb "$@" >/dev/null 2>&1 &
  pid=$!
  deadline=$((SECONDS + 60))
  until xdotool search --onlyvisible --name '^Thalorim$' >/dev/null 2>&1; do
    ((SECONDS < deadline)) || { echo "bench: no window from $*" >&2; exit 1; }
    sleep 0.005
  done
  echo $(($(now_ms) - began))
  # The editor alone: the runtime then unmounts, or removes what it unpacked, and ends.
  kill "$(pgrep -x -s "$pid" thalorim-editor)"
  wait "$pid" 2>/dev/null || true
  pid=
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ways=(deb fuse extract)
command_of() {
  case $1 in
    deb) echo "$editor" ;;
    fuse) echo "$appimage" ;;
    extract) echo "$appimage --appimage-extract-and-run" ;;
  esac
}
for way in "${ways[@]}"; do
  # shellcheck disable=SC2046  # the command's words
  start_once $(command_of "$way") >/dev/null
done
for ((i = 0; i < runs; i++)); do
  for way in "${ways[@]}"; do
    # shellcheck disable=SC2046
    start_once $(command_of "$way") >>"$work/$way.ms"
  done
done

printf '5. The AppImage: %s\n' "$(basename "$appimage")"
printf '   %-44s %7.1f MB\n' "size" "$(stat -c %s "$appimage" | awk '{ print $1 / 1048576 }')"
printf '   start-up to the main window mapped, median of %d\n' "$runs"
deb=$(median <"$work/deb.ms")
printf '   %-44s %7d ms\n' "the build against Debian's Qt (the .deb's)" "$deb"
printf '   %-44s %7d ms  %5.2fx\n' "AppImage through FUSE" "$(median <"$work/fuse.ms")" \
  "$(awk -v a="$(median <"$work/fuse.ms")" -v b="$deb" 'BEGIN { print a / b }')"
printf '   %-44s %7d ms  %5.2fx\n' "AppImage, --appimage-extract-and-run" "$(median <"$work/extract.ms")" \
  "$(awk -v a="$(median <"$work/extract.ms")" -v b="$deb" 'BEGIN { print a / b }')"
