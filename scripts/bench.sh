#!/usr/bin/env bash
# Builds the benchmarks in release mode and prints every figure beside its goal.
# Arguments go to the benchmark: [file runs, default 200] [start-up runs, default 15].
# BUILD_DIR picks the build folder (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-bench}
bash scripts/install-deps.sh
# With the tests configured: the benchmark builds its save states with their fixtures.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTHALORIM_BENCH=ON >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target run_benchmarks >/dev/null
exec "$build_dir/bench/run_benchmarks" "$@"
