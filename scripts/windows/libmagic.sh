#!/usr/bin/env bash
# libmagic for Windows x86-64: a static library cross-built with MinGW-w64
# from Debian's own source package of `file`, with the regular expressions it
# needs from TRE, built the same way from Debian's source package `tre`
# (libmagic's MinGW build asks for a POSIX <regex.h>; TRE gives one, under a
# BSD-style licence, and builds with MinGW as it is). Built once per machine
# and cached outside the clone, as Qt for Windows is (scripts/windows/qt.sh),
# in $THALORIM_CACHE/libmagic-windows-<key>/, <key> naming the digests of
# both source packages, the options and the build steps below.
# Prints the folder it is installed in (include/magic.h, lib/libmagic.a,
# lib/libtre.a) as its last line; logs go to stderr.
#
#   THALORIM_CACHE  the cache folder (default /var/cache/thalorim-editor)
set -euo pipefail
cd "$(dirname "$0")/../.."

cache=${THALORIM_CACHE:-/var/cache/thalorim-editor}
file_version=1:5.44-3
tre_version=0.8.0-7
host=x86_64-w64-mingw32
log() { echo "libmagic-windows: $*" >&2; }

# Only the library: no compression libraries (the program never lets it
# unpack anything), no seccomp (Linux only).
file_options=(--disable-shared --enable-static --disable-zlib --disable-bzlib --disable-xzlib
  --disable-zstdlib --disable-lzlib --disable-libseccomp)
tre_options=(--disable-shared --enable-static --disable-nls --disable-agrep)

bash scripts/install-packages.sh mingw-w64 gcc-mingw-w64-x86-64-posix dpkg-dev make >&2

sources=$cache/sources
mkdir -p "$sources"
file_dsc=$sources/file_${file_version#*:}.dsc
tre_dsc=$sources/tre_$tre_version.dsc
if [ ! -f "$file_dsc" ] || [ ! -f "$tre_dsc" ]; then
  # The same archive and suites the machine installs from, for source.
  src_list=/etc/apt/sources.list.d/thalorim-deb-src.sources
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    log "adding Debian's source archive to apt ($src_list)"
    sed -n '/^Types:/,/^$/{s/^Types:.*/Types: deb-src/;p}' /etc/apt/sources.list.d/debian.sources >"$src_list"
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update >&2
  (cd "$sources" && apt-get source --download-only "file=$file_version" "tre=$tre_version" >&2)
fi

key=$( { sha256sum <"$file_dsc"; sha256sum <"$tre_dsc"; printf '%s\n' "${file_options[@]}" "${tre_options[@]}";
         sed -n '/^# --- build ---$/,$p' scripts/windows/libmagic.sh; } | sha256sum | cut -c1-16)
name=libmagic-windows-$key
prefix=$cache/$name
if [ -f "$prefix/.complete" ]; then
  log "from the cache: $prefix"
  echo "$prefix"
  exit 0
fi

# --- build ---
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix.partial"
mkdir -p "$prefix.partial/include" "$prefix.partial/lib"
(cd "$work" && dpkg-source --no-check -x "$tre_dsc" tre >&2 && dpkg-source --no-check -x "$file_dsc" file >&2)

log "building TRE"
(cd "$work/tre" && ./configure --host=$host CC=$host-gcc-posix --prefix="$work/tre-installed" "${tre_options[@]}" >&2 \
  && make -C lib -j"$(nproc)" install >&2)

# libmagic's configure insists on MinGW's libgnurx for regexec; only the
# `file` program links it, and the static library needs no link, so TRE's
# <regex.h> (which names its own functions) stands in. MinGW has no pipe(),
# which only the unpacking the program turns off would use: _pipe serves.
log "building libmagic"
printf '#include <io.h>\n#include <fcntl.h>\n#define pipe(fds) _pipe((fds), 4096, _O_BINARY)\n' >"$work/pipe.h"
(cd "$work/file" && ./configure --host=$host CC=$host-gcc-posix "${file_options[@]}" \
    ac_cv_lib_gnurx_regexec=yes CPPFLAGS="-I$work/tre-installed/include/tre" >&2 \
  && make -C src magic.h >&2 \
  && make -C src -j"$(nproc)" libmagic.la CFLAGS="-O2 -include $work/pipe.h" >&2)

cp "$work/file/src/magic.h" "$prefix.partial/include/"
cp "$work/file/src/.libs/libmagic.a" "$work/tre-installed/lib/libtre.a" "$prefix.partial/lib/"
{
  echo "libmagic from Debian's file $file_version, $(basename "$file_dsc") sha256 $(sha256sum <"$file_dsc" | cut -d' ' -f1)"
  echo "TRE from Debian's tre $tre_version, $(basename "$tre_dsc") sha256 $(sha256sum <"$tre_dsc" | cut -d' ' -f1)"
  echo "cross-built for $host with: ${file_options[*]} / ${tre_options[*]}"
} >"$prefix.partial/BUILD-OPTIONS.txt"
rm -rf "$prefix"
mv "$prefix.partial" "$prefix"
touch "$prefix/.complete"
log "built: $prefix"
echo "$prefix"
