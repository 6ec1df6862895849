#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and fuzzes each for a bounded time.
# Fails on any crash, hang, leak or sanitizer report, and shows the input.
#   FUZZ_SECONDS  time per target (default 25)
#   BUILD_DIR     build folder (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-25}
build_dir=${BUILD_DIR:-build-fuzz}

bash scripts/install-deps.sh
cmake -S . -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTHALORIM_FUZZ=ON -DBUILD_TESTING=OFF
cmake --build "$build_dir" -j"$(nproc)"

# Readable stacks in reports; leaks and UB end the run like crashes do.
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Every save syncs the file to disk; in memory that costs nothing, and the file
# target gets through ten times as many inputs.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

# target and its own flags: inputs must reach past the last field for the file
# target, and hold WRAM (128 KiB) or a bsnes blob for the container parsers.
declare -A flags=(
  [number_entry]="-dict=fuzz/number_entry.dict -max_len=512"
  [file_load]="-max_len=600000"
  [snes9x_snapshot]="-max_len=140000"
  [bsnes_blob]="-max_len=400000"
  [bsnes_state]="-max_len=400000"
  [ares_state]="-max_len=400000"
  [retroarch_state]="-max_len=400000"
  [rzip]="-max_len=400000"
  [gzip_stream]="-max_len=400000"
  [mesen2_state]="-max_len=400000"
  [bsnes_archive]="-max_len=200000"
)

status=0
for target in number_entry file_load snes9x_snapshot bsnes_blob bsnes_state ares_state retroarch_state rzip gzip_stream \
  mesen2_state bsnes_archive; do
  work="$build_dir/corpus/$target"   # new inputs land here, never in the seeds
  artifacts="$build_dir/artifacts/$target"
  log="$build_dir/fuzz-$target.log"
  mkdir -p "$work" "$artifacts"
  echo "== fuzzing $target for ${seconds}s"
  # shellcheck disable=SC2086
  if timeout --kill-after=10 $((seconds + 120)) "$build_dir/fuzz/fuzz_$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" ${flags[$target]} "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log" | sed 's/^/   /'
  else
    status=1
    echo "!! fuzz_$target failed; last lines of $log:"
    tail -n 60 "$log"
    for input in "$artifacts"/*; do
      [ -e "$input" ] || continue
      echo "!! input $input ($(stat -c %s "$input") bytes), first 256 bytes:"
      head -c 256 "$input" | od -A d -t x1z | head -n 20
    done
  fi
done
exit "$status"
