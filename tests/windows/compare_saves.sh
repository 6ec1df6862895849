#!/usr/bin/env bash
# The Windows build saves every format byte for byte as the Linux build does:
# each writes the same states, saves the same new values into them, and the
# two folders are compared file by file.
#   compare_saves.sh WINDOWS_BUILD [LINUX_BUILD]   (LINUX_BUILD default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
windows_build=$1
linux_build=${2:-build}
linux_tool=$linux_build/tests/file/state_files
windows_tool=$windows_build/tests/file/state_files.exe
if [ ! -x "$linux_tool" ]; then
  echo "compare_saves: no Linux build of state_files at $linux_tool; build the Linux program first" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$linux_tool" save "$work/linux"
bash "$windows_build/wine_run.sh" "$windows_tool" save "Z:${work//\//\\}\\windows"
count=$(find "$work/linux" -type f | wc -l)
if ! diff -r "$work/linux" "$work/windows" >"$work/differences"; then
  echo "compare_saves: the Windows build saved other bytes than the Linux build:" >&2
  cat "$work/differences" >&2
  exit 1
fi
[ "$count" -gt 0 ] || { echo "compare_saves: no states were saved" >&2; exit 1; }
echo "compare_saves: $count states of every format saved by both builds, byte for byte the same"
