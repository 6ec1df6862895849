#!/usr/bin/env bash
# Builds standalone Snes9x's Linux program (its unix/ front end, for X11)
# from the pinned source archive ARCHIVE (in the project's
# ../shared/emulators) into CACHE/snes9x-standalone-<first 16 hex digits of
# the archive's SHA-256>/snes9x, and says where it is and how long it took.
# The folder lies outside the clone and is keyed by the archive's digest, so
# every build folder and every clone on the machine share one program, and a
# second run builds nothing. The archive is checked against the SHA256SUMS
# beside it first. Where the archive's folder does not exist, nothing is
# built and the round trip that needs the program is skipped; that is no
# failure. SNES9X_JOBS (default: the number of processors) is make's -j.
#   build_snes9x.sh ARCHIVE CACHE
set -euo pipefail

# shellcheck source=tests/emulators/pinned_archive.sh
. "$(dirname "$0")/../pinned_archive.sh"
fail() { echo "build_snes9x: $*" >&2; exit 1; }
(($# == 2)) || { echo "usage: $0 ARCHIVE CACHE" >&2; exit 2; }
sources=$(dirname "$1")
archive_name=$(basename "$1")
cache=$2
jobs=${SNES9X_JOBS:-$(nproc)}

if [[ ! -d $sources ]]; then
  echo "build_snes9x: no emulator sources at $sources; put $archive_name and its SHA256SUMS there to test against standalone Snes9x"
  exit 0
fi
sources=$(cd "$sources" && pwd)
archive=$sources/$archive_name
pinned=$(pinned_digest "$archive")

# No sound, and none of the optional libraries configure would pick up where
# it finds them, so that the program is the same on every machine and needs
# only X11, Xext and zlib.
options="--disable-sound --disable-sound-alsa --without-system-zip --disable-screenshot --disable-xvideo --disable-xinerama --disable-libyuv --disable-gamepad"
lock_cache_folder "$cache/snes9x-standalone-${pinned:0:16}" THALORIM_CACHE
out=$locked_folder

stamp_text="$pinned configure $options"
program=$out/snes9x
if [[ -x $program && -f $out/built && $(<"$out/built") == "$stamp_text" ]]; then
  echo "build_snes9x: up to date ($program)"
  exit 0
fi
rm -f "$out/built" "$program"
tree=$out/src
rm -rf "$tree"
mkdir -p "$tree"
tar -xzf "$archive" -C "$tree" --strip-components=1 || fail "cannot unpack $archive_name"
log=$out/build.log
start=$SECONDS
# Flags meant for the editor's build have no place in this one.
# shellcheck disable=SC2086  # the options are words
if ! (unset MAKEFLAGS MFLAGS MAKELEVEL CFLAGS CXXFLAGS LDFLAGS && cd "$tree/unix" && ./configure $options &&
  make -j"$jobs") >"$log" 2>&1; then
  echo "build_snes9x: building Snes9x failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  fail "scripts/install-deps.sh installs what it needs (libx11-dev, libxext-dev, zlib1g-dev)"
fi
[[ -x $tree/unix/snes9x ]] || fail "make left no unix/snes9x"
cp -- "$tree/unix/snes9x" "$program"
rm -rf "$tree"
printf '%s' "$stamp_text" >"$out/built"
echo "build_snes9x: built Snes9x 1.63 in $((SECONDS - start)) s at -j$jobs ($program)"
