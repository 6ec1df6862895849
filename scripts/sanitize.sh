#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the whole test suite headless; any sanitizer report fails its test.
#   BUILD_DIR  build folder (default build-asan)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-asan}

bash scripts/install-deps.sh
# ZSNES is a program the tests run, not part of what is sanitized: the normal
# build's is used, so it is built once.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHALORIM_SANITIZE=ON \
  -DTHALORIM_ZSNES_DIR="$PWD/build/tests/emulators/zsnes"
cmake --build "$build_dir" -j"$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build_dir" --output-on-failure
