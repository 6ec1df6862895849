#!/usr/bin/env bash
# Builds Mesen2's emulation core (MesenCore.so, its C interface; not its .NET
# window) from the pinned source archive in SOURCES (the project's
# ../shared/emulators) into CACHE/mesen2-<first 16 hex digits of the
# archive's SHA-256>/MesenCore.so, and says where it is and how long it took.
# The folder lies outside the clone and is keyed by the archive's digest, so
# every build folder and every clone on the machine share one core, and a
# second run builds nothing: the build takes a quarter of an hour at -j2 on
# a quiet machine, close to an hour on a busy one. The archive is checked
# against SHA256SUMS first. Where SOURCES does not exist, nothing is built and
# the round trip that needs the core is skipped; that is no failure.
# MESEN2_JOBS (default: the number of processors) is make's -j.
set -euo pipefail

# shellcheck source=tests/emulators/pinned_archive.sh
. "$(dirname "$0")/../pinned_archive.sh"
fail() { echo "build_mesen2: $*" >&2; exit 1; }
(($# == 2)) || { echo "usage: $0 SOURCES CACHE" >&2; exit 2; }
sources=$1
cache=$2
jobs=${MESEN2_JOBS:-$(nproc)}

if [[ ! -d $sources ]]; then
  echo "build_mesen2: no emulator sources at $sources; the Mesen2 round trip will be skipped"
  exit 0
fi
sources=$(cd "$sources" && pwd)
archive=$(only_archive "$sources" mesen2-)
base=$(basename "$archive")
pinned=$(pinned_digest "$archive")

# The makefile's -O3 and link-time optimisation take several times as long;
# the tests need a working core, not a fast one.
flags="-m64 -O1"
lock_cache_folder "$cache/mesen2-${pinned:0:16}" THALORIM_MESEN2_CACHE
out=$locked_folder

# How many jobs built it makes no other core.
stamp_text="$pinned make core MESENFLAGS=$flags"
so=$out/MesenCore.so
if [[ -f $so && -f $out/built && $(<"$out/built") == "$stamp_text" ]]; then
  echo "build_mesen2: up to date ($so)"
  exit 0
fi
rm -f "$out/built" "$so"
tree=$out/src
rm -rf "$tree"
mkdir -p "$tree"
tar -xzf "$archive" -C "$tree" --strip-components=1 || fail "cannot unpack $base"
command -v clang++ >/dev/null || fail "Mesen2's makefile builds with clang++: install Debian's clang (scripts/install-deps.sh)"
command -v sdl2-config >/dev/null || fail "Mesen2's core needs SDL2: install Debian's libsdl2-dev (scripts/install-deps.sh)"
log=$out/build.log
start=$SECONDS
if ! (unset MAKEFLAGS MFLAGS MAKELEVEL && cd "$tree" && make -j"$jobs" core MESENFLAGS="$flags") >"$log" 2>&1; then
  echo "build_mesen2: building Mesen2's core failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
product=$tree/InteropDLL/obj.linux-x64/MesenCore.so
[[ -f $product ]] || fail "make left no ${product#"$tree"/}"
cp -- "$product" "$so"
# The objects are of no further use and take hundreds of megabytes.
rm -rf "$tree"
printf '%s' "$stamp_text" >"$out/built"
echo "build_mesen2: built Mesen2's core in $((SECONDS - start)) s at -j$jobs ($so)"
