#!/usr/bin/env bash
# Builds ares' Super Famicom core of one pinned version from its source
# archive in SOURCES (the project's ../shared/emulators), once per machine,
# into CACHE/ares-<version>-<first 16 hex digits of the archive's
# SHA-256>/, and then the tests' driver (ares_driver.cpp) against it into
# OUT/ares_driver:
#   build_ares.sh SOURCES CACHE VERSION OUT      (VERSION: 126 or 148)
# v126 is built with ares' own GNU makefiles (ares126.mk), v148 with a
# makefile of ours (ares148.mk), as its own build wants CMake 3.28. The
# archive is checked against SHA256SUMS first; the core is built again only
# when the archive or the build files change, so a later run, another build
# folder or another clone builds the driver alone. Where SOURCES does not
# exist, nothing is built and the round trip is skipped; that is no
# failure. ARES_JOBS (default: the number of processors) is make's -j.
set -euo pipefail

# shellcheck source=tests/emulators/pinned_archive.sh
. "$(dirname "$0")/../pinned_archive.sh"
fail() { echo "build_ares: $*" >&2; exit 1; }
(($# == 4)) || { echo "usage: $0 SOURCES CACHE VERSION OUT" >&2; exit 2; }
sources=$1
cache=$2
version=$3
out=$4
jobs=${ARES_JOBS:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
[[ $version == 126 || $version == 148 ]] || fail "no build of ares v$version is known (126, 148)"

if [[ ! -d $sources ]]; then
  echo "build_ares: no emulator sources at $sources; the ares round trip will be skipped"
  exit 0
fi
sources=$(cd "$sources" && pwd)
archive=$(only_archive "$sources" "ares-$version-")
base=$(basename "$archive")
pinned=$(pinned_digest "$archive")

makefile=$here/ares$version.mk
build_files=("$makefile")
[[ $version == 148 ]] && build_files+=("$here/resources.sh" "$here/tzx_file.h")
lock_cache_folder "$cache/ares-$version-${pinned:0:16}" THALORIM_CACHE
folder=$locked_folder
mkdir -p "$out"
out=$(cd "$out" && pwd)

tree=$folder/src
objects=$folder/obj
stamp_text="$pinned $(cat "${build_files[@]}" | sha256sum | cut -d' ' -f1) $(g++ -dumpfullversion)"
make_core() { (unset MAKEFLAGS MFLAGS MAKELEVEL && make -f "$makefile" -j"$jobs" src="$tree" object.path="$objects" "$@"); }
if [[ -f $folder/built && $(<"$folder/built") == "$stamp_text" ]]; then
  echo "build_ares: ares v$version's core is up to date ($folder)"
else
  rm -rf "$folder/built" "$tree" "$objects"
  mkdir -p "$tree" "$objects"
  tar -xzf "$archive" -C "$tree" --strip-components=1 || fail "cannot unpack $base"
  log=$folder/build.log
  start=$SECONDS
  if ! make_core core >"$log" 2>&1; then
    echo "build_ares: building ares v$version's core failed; the end of $log:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
  printf '%s' "$stamp_text" >"$folder/built"
  echo "build_ares: built ares v$version's core in $((SECONDS - start)) s at -j$jobs ($folder)"
fi

start=$SECONDS
if ! make_core driver.source="$here/ares_driver.cpp" driver="$out/ares_driver" "$out/ares_driver" >"$out/build.log" 2>&1; then
  echo "build_ares: building the driver against ares v$version failed; the end of $out/build.log:" >&2
  tail -n 30 "$out/build.log" >&2
  exit 1
fi
# mia, ares' game loader, finds its databases beside the program from v148 on.
if [[ -d $tree/mia/Database && $version == 148 ]]; then
  rm -rf "$out/Database"
  cp -R "$tree/mia/Database" "$out/Database"
fi
echo "build_ares: the driver for ares v$version is $out/ares_driver ($((SECONDS - start)) s)"
