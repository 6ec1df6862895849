#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless; then drives
# the real editor on an X server of its own, builds the AppImage and runs it
# in minimal Debian roots, builds the Windows program and
# tests it under Wine, runs the tests again under the sanitizers, and fuzzes
# the library for a short time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure
# After CTest: its fixtures libretro_cores_build and snes9x_standalone_build built
# the Snes9x core and the standalone Snes9x program that two cases run.
bash tests/e2e/run.sh
# The AppImage: built, then run in minimal Debian 12 and 13 roots and through
# FUSE, and its metadata checked.
bash scripts/appimage.sh
bash tests/appimage/run.sh
# The Windows program: cross-built, its suites run under Wine, its saves
# compared with this build's, its zip and installer driven on an X server.
WINDOWS_TESTS=1 bash scripts/windows.sh

BUILD_DIR=build-asan bash scripts/sanitize.sh
BUILD_DIR=build-fuzz FUZZ_SECONDS=25 bash scripts/fuzz.sh
