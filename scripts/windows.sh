#!/usr/bin/env bash
# The editor for Windows x86-64, made on this Debian machine: installs what is
# missing, takes Qt for Windows from its cache (or builds it, about an hour)
# and libmagic for Windows from its cache (or builds it, a few minutes),
# cross-builds the editor and its test programs with MinGW-w64, and leaves the
# portable zip and the installer in build-windows/. With WINDOWS_TESTS=1 it
# then runs the test suites under Wine, compares the saves of every format
# with the Linux build's (build/, where it has been built), and drives the
# real program from the zip, and the installer, on an X server of its own.
#   BUILD_DIR      build folder (default build-windows)
#   WINDOWS_TESTS  1 to run the tests too (default 0)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-windows}

packages=(
  # the cross compilers, zlib for them, and Debian's Qt 6.4.2 host tools (moc, rcc, uic)
  mingw-w64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev qt6-base-dev qt6-base-dev-tools
  cmake ninja-build
  # the installer (CPack's NSIS generator) and the portable zip
  nsis zip unzip
  # running the Windows programs and tests: Wine on an X server of its own,
  # keys from outside, and chattr for a folder that takes no new files
  wine wine64 xvfb xdotool e2fsprogs binutils-mingw-w64-x86-64
)
bash scripts/install-packages.sh "${packages[@]}"

qt=$(bash scripts/windows/qt.sh | tail -n 1)
libmagic=$(bash scripts/windows/libmagic.sh | tail -n 1)

cmake -G Ninja -S . -B "$build_dir" \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64-qt.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$qt" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DTHALORIM_QT_WINDOWS_DIR="$qt" \
  -DTHALORIM_LIBMAGIC_WINDOWS_DIR="$libmagic"
cmake --build "$build_dir" -j"$(nproc)"
(cd "$build_dir" && cpack -B "$PWD/packages" >/dev/null)
mv -f "$build_dir"/packages/thalorim-editor-*-windows-x86_64.{zip,exe} "$build_dir"/
echo "windows: $(ls "$build_dir"/thalorim-editor-*-windows-x86_64.zip) and $(ls "$build_dir"/thalorim-editor-*-windows-x86_64.exe)"

[ "${WINDOWS_TESTS:-0}" = 1 ] || exit 0

# The window suites run on Windows' own plugin, Wine drawing on an X server of their own.
work=$(mktemp -d)
# shellcheck source=tests/support/xvfb.sh
. tests/support/xvfb.sh
trap 'stop_xvfb; rm -rf "$work"' EXIT
start_xvfb "$work" 60
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"
WINEPREFIX="$PWD/$build_dir/wine-prefix" wineserver -k 2>/dev/null || true
stop_xvfb
bash tests/windows/compare_saves.sh "$build_dir"
bash tests/e2e/windows.sh "$build_dir"
