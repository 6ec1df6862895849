# shellcheck shell=bash
# Sourced by the emulators' build scripts, which define fail MESSAGE. Every
# source archive is trusted only once its SHA-256 matches the SHA256SUMS
# beside it.

# only_archive SOURCES PREFIX: the one archive SOURCES/PREFIX<commit>.tar.gz.
only_archive() {
  local sources=$1 prefix=$2 found=() f
  for f in "$sources/$prefix"*.tar.gz; do
    [[ -f $f && $(basename "$f") =~ ^${prefix}[0-9a-f]+\.tar\.gz$ ]] && found+=("$f")
  done
  ((${#found[@]} == 1)) || fail "expected one $prefix<commit>.tar.gz in $sources, found ${#found[@]}"
  printf '%s\n' "${found[0]}"
}

# pinned_digest ARCHIVE: its SHA-256, once it is the one digest the
# SHA256SUMS beside it names for it.
pinned_digest() {
  local archive=$1 folder base pinned actual
  folder=$(dirname "$archive")
  base=$(basename "$archive")
  [[ -f $archive ]] || fail "no $base in $folder"
  [[ -f $folder/SHA256SUMS ]] || fail "no SHA256SUMS in $folder"
  pinned=$(awk -v f="$base" '$2 == f || $2 == "*" f { print $1 }' "$folder/SHA256SUMS" | sort -u)
  [[ -n $pinned && $pinned != *$'\n'* ]] || fail "SHA256SUMS names no single digest for $base"
  actual=$(sha256sum "$archive" | cut -d' ' -f1)
  [[ $actual == "$pinned" ]] || fail "$base does not match its digest in SHA256SUMS ($actual, expected $pinned)"
  printf '%s\n' "$pinned"
}

# lock_cache_folder FOLDER SETTING: makes FOLDER, where a build is kept once
# per machine, and sets locked_folder to its absolute path once no other
# build of the project works there (two may start at once: one builds, the
# other waits). The lock, on descriptor 9, lasts until the script ends.
# SETTING names what moves the folder, for the message where it cannot be
# made.
lock_cache_folder() {
  local folder=$1 setting=$2
  mkdir -p "$folder" 2>/dev/null ||
    fail "cannot make $folder: set $setting (CMake's cache or the environment) to a folder you may write"
  locked_folder=$(cd "$folder" && pwd)
  exec 9>"$locked_folder/.lock"
  flock 9
}
