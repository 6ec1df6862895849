#!/usr/bin/env bash
# Builds standalone bsnes (its bsnes/ folder: target=bsnes, hiro=gtk3, the
# ruby drivers XShm and Xlib that run on an X server of the tests' own, no
# sound, one thread) from the pinned source archive in SOURCES (the project's
# ../shared/emulators) into CACHE/bsnes-standalone-<first 16 hex digits of the
# archive's SHA-256>/bsnes, and says where it is and how long it took. The
# folder lies outside the clone and is keyed by the archive's digest, so
# every build folder and every clone on the machine share one bsnes, and a
# second run builds nothing. The archive is checked against SHA256SUMS first.
# Where SOURCES does not exist, nothing is built and the round trip that needs
# bsnes is skipped; that is no failure. BSNES_JOBS (default: every processor) is make's -j.
set -euo pipefail

# shellcheck source=tests/emulators/pinned_archive.sh
. "$(dirname "$0")/../pinned_archive.sh"
fail() { echo "build_bsnes: $*" >&2; exit 1; }
(($# == 2)) || { echo "usage: $0 SOURCES CACHE" >&2; exit 2; }
sources=$1
cache=$2
jobs=${BSNES_JOBS:-$(nproc)}

if [[ ! -d $sources ]]; then
  echo "build_bsnes: no emulator sources at $sources; the standalone bsnes round trip will be skipped"
  exit 0
fi
sources=$(cd "$sources" && pwd)
archive=$(only_archive "$sources" bsnes-)
base=$(basename "$archive")
pinned=$(pinned_digest "$archive")

lock_cache_folder "$cache/bsnes-standalone-${pinned:0:16}" THALORIM_CACHE
out=$locked_folder

# local=false: no -march=native, so the program runs on any x86-64 the cache
# is copied to. openmp=false: with no sound to keep time, bsnes runs as fast
# as it can, and OpenMP would spread that over every processor of a machine
# other builds share.
options=(target=bsnes hiro=gtk3 "ruby=video.xshm input.xlib" local=false openmp=false)
stamp_text="$pinned make ${options[*]}"
program=$out/bsnes
if [[ -x $program && -f $out/built && $(<"$out/built") == "$stamp_text" ]]; then
  echo "build_bsnes: up to date ($program)"
  exit 0
fi
rm -f "$out/built" "$program"
tree=$out/src
rm -rf "$tree"
mkdir -p "$tree"
tar -xzf "$archive" -C "$tree" --strip-components=1 || fail "cannot unpack $base"
pkg-config --exists gtk+-3.0 || fail "bsnes's hiro=gtk3 needs GTK 3: install Debian's libgtk-3-dev (scripts/install-deps.sh)"
log=$out/build.log
start=$(date +%s%N)
if ! (unset MAKEFLAGS MFLAGS MAKELEVEL && make -C "$tree/bsnes" -j"$jobs" "${options[@]}") >"$log" 2>&1; then
  echo "build_bsnes: building bsnes failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
[[ -x $tree/bsnes/out/bsnes ]] || fail "make left no bsnes/out/bsnes"
cp -- "$tree/bsnes/out/bsnes" "$program"
rm -rf "$tree"
printf '%s' "$stamp_text" >"$out/built"
tenths=$((($(date +%s%N) - start) / 100000000))
echo "build_bsnes: built bsnes in $((tenths / 10)).$((tenths % 10)) s at -j$jobs ($program)"
