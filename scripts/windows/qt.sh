#!/usr/bin/env bash
# Qt for Windows x86-64, cross-built with MinGW-w64 from Debian's own source
# package of the Qt the Linux build uses, and cached outside the clone.
# Prints the folder Qt is installed in as its last line; logs go to stderr.
#
# Where it comes from, first match wins:
#   1. the cache: $THALORIM_CACHE/qt6-windows-<key>/ (default /var/cache/thalorim-editor)
#   2. a packed build beside the project: ../shared/toolchains/qt6-windows-<key>.tar.gz,
#      taken only where ../shared/toolchains/SHA256SUMS lists its digest and it matches
#   3. built from source (about an hour on two cores), then packed into
#      $THALORIM_CACHE/qt6-windows-<key>.tar.gz, the archive step 2 takes
# <key> names the source package's digest and the build options below, so a
# change to either builds anew.
#
#   THALORIM_CACHE     the cache folder
#   QT_WINDOWS_JOBS    parallel compilations (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/../.."

cache=${THALORIM_CACHE:-/var/cache/thalorim-editor}
jobs=${QT_WINDOWS_JOBS:-$(nproc)}
toolchains=$(realpath -m ../shared/toolchains)
qt_version=6.4.2+dfsg-10
log() { echo "qt-windows: $*" >&2; }

# Only what the editor uses: Core, Gui, Widgets, Test; the windows, offscreen
# and minimal platform plugins and the Windows styles come with them.
# Debian's source leaves out src/3rdparty/wintab, so no tablet events; Qt
# 6.4.2's Windows platform plugin does not compile without OpenGL, so it stays.
# zlib, pcre2, libpng, freetype and harfbuzz come from src/3rdparty.
options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_TESTS=OFF
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_BENCHMARKS=OFF
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  -DFEATURE_jpeg=OFF -DFEATURE_tabletevent=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_libb2=OFF -DFEATURE_system_md4c=OFF -DFEATURE_system_textmarkdownreader=OFF
  -DFEATURE_system_sqlite=OFF -DFEATURE_system_proxies=OFF
)

packages=(mingw-w64 g++-mingw-w64-x86-64-posix ninja-build cmake qt6-base-dev qt6-base-dev-tools dpkg-dev xz-utils)
bash scripts/install-packages.sh "${packages[@]}" >&2

# Debian's source package: its .dsc names the digests of the archives it is
# made of, so the .dsc's own digest stands for the whole source.
sources=$cache/sources
mkdir -p "$sources"
dsc=$sources/qt6-base_${qt_version#*:}.dsc
if [ ! -f "$dsc" ]; then
  # The same archive and suites the machine installs from, for source.
  src_list=/etc/apt/sources.list.d/thalorim-deb-src.sources
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    log "adding Debian's source archive to apt ($src_list)"
    sed -n '/^Types:/,/^$/{s/^Types:.*/Types: deb-src/;p}' /etc/apt/sources.list.d/debian.sources >"$src_list"
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update >&2
  (cd "$sources" && apt-get source --download-only "qt6-base=$qt_version" >&2)
fi

key=$( { sha256sum <"$dsc"; printf '%s\n' "${options[@]}"; cat cmake/mingw-w64-x86_64.cmake; } \
  | sha256sum | cut -c1-16)
name=qt6-windows-$key
prefix=$cache/$name
if [ -f "$prefix/.complete" ]; then
  log "from the cache: $prefix"
  echo "$prefix"
  exit 0
fi

unpack() {  # archive
  rm -rf "$prefix.partial"
  mkdir -p "$prefix.partial"
  tar -xzf "$1" -C "$prefix.partial"
  rm -rf "$prefix"
  mv "$prefix.partial" "$prefix"
  touch "$prefix/.complete"
}

archive=$toolchains/$name.tar.gz
if [ -f "$archive" ] && [ -f "$toolchains/SHA256SUMS" ]; then
  if (cd "$toolchains" && grep " $name.tar.gz\$" SHA256SUMS | sha256sum -c --status -); then
    log "taking the packed build $archive"
    unpack "$archive"
    echo "$prefix"
    exit 0
  fi
  log "$archive does not match its digest in SHA256SUMS; building from source instead"
fi

# Built in its own folder of the cache, so that a build cut short goes on
# where it stopped the next time.
work=$cache/$name.build
if [ ! -f "$work/unpacked" ]; then
  rm -rf "$work"
  mkdir -p "$work"
  log "unpacking $(basename "$dsc")"
  (cd "$work" && dpkg-source --no-check -x "$dsc" src >&2)
  touch "$work/unpacked"
fi
cp cmake/mingw-w64-x86_64.cmake "$work/toolchain.cmake"
if [ ! -f "$work/build/build.ninja" ]; then
  log "configuring"
  cmake -G Ninja -S "$work/src" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix.partial" \
    "${options[@]}" >&2
fi
log "building with $jobs jobs (about an hour on two cores)"
cmake --build "$work/build" --parallel "$jobs" >&2
rm -rf "$prefix.partial"
cmake --install "$work/build" >&2
# What the editor's build and its installers read of how this Qt was made.
{
  echo "qt6-base $qt_version (Debian source package), $(basename "$dsc") sha256 $(sha256sum <"$dsc" | cut -d' ' -f1)"
  echo "cross-built for x86_64-w64-mingw32 with:"
  printf '  %s\n' "${options[@]}"
} >"$prefix.partial/BUILD-OPTIONS.txt"
tar -czf "$cache/$name.tar.gz.partial" -C "$prefix.partial" .
mv "$cache/$name.tar.gz.partial" "$cache/$name.tar.gz"
(cd "$cache" && sha256sum "$name.tar.gz" >"$name.tar.gz.sha256")
rm -rf "$prefix"
mv "$prefix.partial" "$prefix"
touch "$prefix/.complete"
rm -rf "$work"
log "built and packed: $cache/$name.tar.gz"
echo "$prefix"
