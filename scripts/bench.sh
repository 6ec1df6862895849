#!/usr/bin/env bash
# Builds the benchmarks in release mode and prints every figure beside its goal;
# then builds the AppImage and prints its size and start-up (bench/appimage.sh).
# Arguments go to the benchmark: [file runs, default 200] [start-up runs, default 15].
# BUILD_DIR picks the build folder (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-bench}
bash scripts/install-deps.sh
# With the tests configured: the benchmark builds its save states with their fixtures.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTHALORIM_BENCH=ON >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target run_benchmarks >/dev/null
"$build_dir/bench/run_benchmarks" "$@"
echo
# The AppImage, against the same release build run against Debian's Qt.
bash scripts/appimage.sh >/dev/null
version=$(sed -n 's/^project(thalorim_editor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
bash bench/appimage.sh "build-appimage/Thalorim_Editor-$version-x86_64.AppImage" build-appimage/build/app/thalorim-editor
