#!/usr/bin/env bash
# Builds the libretro cores players run today from the pinned sources in
# SOURCES (the project's ../shared/emulators) into OUT:
#   OUT/snes9x_libretro.so          Snes9x 1.63 (snapshot version 14)
#   OUT/snes9x2010_libretro.so      Snes9x 2010 (snapshot version 10)
#   OUT/snes9x2005_libretro.so      Snes9x 2005
#   OUT/snes9x2005_plus_libretro.so Snes9x 2005 Plus
#   OUT/bsnes_libretro.so           bsnes v115
# Each archive is checked against SHA256SUMS first. A core is built again only
# when its archive's digest or its build command changed, so a second run with
# the same sources builds nothing. Where SOURCES does not exist, nothing is
# built and the rows that need the cores are skipped; that is no failure.
# CORES_JOBS (default: the number of processors) is make's -j.
set -euo pipefail

# shellcheck source=tests/emulators/pinned_archive.sh
. "$(dirname "$0")/../pinned_archive.sh"
fail() { echo "build_cores: $*" >&2; exit 1; }
(($# == 2)) || { echo "usage: $0 SOURCES OUT" >&2; exit 2; }
sources=$1
out=$2
jobs=${CORES_JOBS:-$(nproc)}

if [[ ! -d $sources ]]; then
  echo "build_cores: no emulator sources at $sources; the rows that need the cores will be skipped"
  exit 0
fi
sources=$(cd "$sources" && pwd)
[[ -f $sources/SHA256SUMS ]] || fail "no SHA256SUMS in $sources"
mkdir -p "$out"
out=$(cd "$out" && pwd)

# A normal and a sanitized build share this folder; one builds at a time.
exec 9>"$out/.lock"
flock 9

status=0
# build_core NAME ARCHIVE_PREFIX PRODUCT [MAKE ARGUMENTS...]: unpacks the
# archive into a folder of its own (the two Snes9x 2005 builds share object
# file names), runs make there as upstream builds the core, and copies PRODUCT
# to OUT.
build_core() {
  local name=$1 prefix=$2 product=$3
  shift 3
  local archive base pinned stamp_text stamp so tree log start
  archive=$(only_archive "$sources" "$prefix")
  base=$(basename "$archive")
  pinned=$(pinned_digest "$archive")

  # How many jobs built it makes no other core.
  stamp_text="$pinned make $*"
  stamp=$out/$name.built
  so=$out/$(basename "$product")
  if [[ -f $so && -f $stamp && $(<"$stamp") == "$stamp_text" ]]; then
    echo "build_cores: $name is up to date ($so)"
    return
  fi
  rm -f "$stamp" "$so"
  tree=$out/src/$name
  rm -rf "$tree"
  mkdir -p "$tree"
  tar -xzf "$archive" -C "$tree" --strip-components=1 || fail "cannot unpack $base"
  log=$out/$name.log
  start=$SECONDS
  if ! (unset MAKEFLAGS MFLAGS MAKELEVEL && cd "$tree" && make -j"$jobs" "$@") >"$log" 2>&1; then
    echo "build_cores: building $name failed; the end of $log:" >&2
    tail -n 30 "$log" >&2
    status=1
    return
  fi
  if [[ ! -f $tree/$product ]]; then
    echo "build_cores: make left no $product for $name" >&2
    status=1
    return
  fi
  cp -- "$tree/$product" "$so"
  printf '%s' "$stamp_text" >"$stamp"
  echo "build_cores: built $name in $((SECONDS - start)) s at -j$jobs ($so)"
}

total_start=$SECONDS
build_core snes9x snes9x- libretro/snes9x_libretro.so -C libretro LTO=
build_core snes9x2010 snes9x2010- snes9x2010_libretro.so
build_core snes9x2005 snes9x2005- snes9x2005_libretro.so
build_core snes9x2005_plus snes9x2005- snes9x2005_plus_libretro.so USE_BLARGG_APU=1
build_core bsnes bsnes- bsnes_libretro.so
echo "build_cores: $((SECONDS - total_start)) s in all"
exit "$status"
