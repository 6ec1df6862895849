#!/usr/bin/env bash
# Runs the Windows file-layer test with what only the Linux side can make:
# a folder that takes no new files (the immutable flag lets the files in it
# change, but no name be added) holding the states state_files writes, and a
# small tmpfs to fill up. Without root, or where either cannot be made, the
# test skips what needs it and says so.
#   run_with_folders.sh EMULATOR... TEST STATE_FILES
set -uo pipefail
args=("$@")
state_files=${args[-1]}
test_program=${args[-2]}
emulator=("${args[@]:0:${#args[@]}-2}")

work=$(mktemp -d)
closed=$work/closed
disk=$work/disk
cleanup() {
  chattr -i "$closed" 2>/dev/null
  mountpoint -q "$disk" && umount "$disk"
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$closed" "$disk"

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

if "${emulator[@]}" "$state_files" write "$(windows_path "$closed")" >/dev/null && chattr +i "$closed" 2>/dev/null; then
  export THALORIM_CLOSED_FOLDER
  THALORIM_CLOSED_FOLDER=$(windows_path "$closed")
else
  echo "run_with_folders: no folder without new files here (chattr +i needs root and ext2/3/4, XFS or Btrfs)" >&2
fi
if mount -t tmpfs -o size=4m tmpfs "$disk" 2>/dev/null; then
  export THALORIM_SMALL_DISK
  THALORIM_SMALL_DISK=$(windows_path "$disk")
else
  echo "run_with_folders: no small disk here (mounting a tmpfs needs root)" >&2
fi
"${emulator[@]}" "$test_program"
