#!/usr/bin/env bash
# Builds ZSNES from its source archive into OUT_DIR: OUT_DIR/zsnes, and
# OUT_DIR/probe32, a 32-bit program that does nothing and shows whether this
# kernel runs 32-bit code. The archive is checked against the SHA256SUMS beside
# it; the build of the same archive is kept, so a second run builds nothing.
# Where the archive's folder does not exist, it says so and builds nothing (the
# round trip then skips ZSNES).
#   build_zsnes.sh ARCHIVE OUT_DIR
set -euo pipefail

# shellcheck source=tests/emulators/pinned_archive.sh
. "$(dirname "$0")/../pinned_archive.sh"
fail() { echo "build_zsnes: $*" >&2; exit 1; }
(($# == 2)) || { echo "usage: $0 ARCHIVE OUT_DIR" >&2; exit 2; }
sources=$(dirname "$1")
archive=$(basename "$1")
out=$2

if [[ ! -d "$sources" ]]; then
  echo "build_zsnes: no $sources; put $archive and its SHA256SUMS there to test against ZSNES"
  exit 0
fi
digest=$(pinned_digest "$sources/$archive")

mkdir -p "$out"
out=$(cd "$out" && pwd)
# The normal and the sanitized build share this folder; one builds at a time.
exec 9>"$out/.lock"
flock 9

stamp=$out/.built-$digest
if [[ -f "$stamp" && -x "$out/zsnes" && -x "$out/probe32" ]]; then
  exit 0
fi

rm -rf "$out/src" "$out/zsnes" "$out/probe32" "$out"/.built-*
mkdir "$out/src"
tar -xzf "$sources/$archive" -C "$out/src" --strip-components=1 || fail "cannot unpack $archive"
echo "build_zsnes: building ZSNES from $archive; the log is $out/build.log"
start=$SECONDS
# Flags meant for the editor's build have no place in this one.
if ! env -u CFLAGS -u CXXFLAGS -u LDFLAGS -u ASMFLAGS PKG_CONFIG_PATH=/usr/lib/i386-linux-gnu/pkgconfig make -C "$out/src" -j2 >"$out/build.log" 2>&1; then
  tail -n 30 "$out/build.log" >&2
  fail "make failed (scripts/install-deps.sh installs the 32-bit libraries it needs)"
fi
[[ -x "$out/src/zsnes" ]] || fail "make left no zsnes in $out/src"
printf 'int main(void) { return 0; }\n' >"$out/src/probe32.c"
gcc -m32 -o "$out/src/probe32" "$out/src/probe32.c" >>"$out/build.log" 2>&1 || fail "gcc -m32 cannot build a 32-bit program"
mv -- "$out/src/zsnes" "$out/src/probe32" "$out/"
rm -rf "$out/src"
touch "$stamp"
echo "build_zsnes: built $out/zsnes in $((SECONDS - start)) s"
