#!/usr/bin/env bash
# The AppImage type-2 runtime: the static program at the start of the
# AppImage that mounts the squashfs image appended to it through FUSE, or
# extracts it with --appimage-extract-and-run. Built once per machine from the
# pinned source beside the project against Debian 12's static libraries, and
# cached outside the clone. Prints the runtime's path as its last line; logs
# go to stderr.
#
#   THALORIM_CACHE   the cache folder (default /var/cache/thalorim-editor)
#
# Upstream builds it in an Alpine root against libfuse 3.15 and squashfuse
# 0.5.2 that its scripts download. Here it links Debian's libfuse3 3.14,
# squashfuse 0.1.105, zstd and zlib, which takes these changes to
# src/runtime/Makefile's one command (made below, the source left as it is but
# for one call):
#   - glibc instead of musl, static-pie as upstream; the linker's warning that
#     libfuse's module loader calls dlopen is harmless (the runtime loads none).
#   - no -lmimalloc: Debian ships no static mimalloc, and upstream takes it only
#     for musl's slow malloc.
#   - -llz4 -llzo2 -llzma: Debian's libsquashfuse.a reads those compressions
#     too, so it needs them to link.
#   - fuseprivate.h, which Debian's libsquashfuse-dev does not install, comes
#     from beside this script; and sqfs_usage takes two arguments in 0.1.105
#     (0.5.2 added a third), so runtime.c's calls drop the last.
#   - upstream's libfuse patch (patches/libfuse/mount.c.diff: run the
#     fusermount the runtime found, named in $FUSERMOUNT_PROG) is done by
#     wrapping libfuse's execv/execvp (fusermount_prog.c) instead of
#     rebuilding libfuse.
# The rest follows scripts/build-runtime.sh: stripped, and "AI\x02" at byte 8
# of the ELF header, the type-2 magic.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../.."

cache=${THALORIM_CACHE:-/var/cache/thalorim-editor}
toolchains=$(realpath -m ../shared/toolchains)
archive=type2-runtime-caf24f9f7120.tar.gz
log() { echo "appimage-runtime: $*" >&2; }

bash scripts/install-packages.sh clang libfuse3-dev libsquashfuse-dev libzstd-dev zlib1g-dev \
  liblz4-dev liblzo2-dev liblzma-dev binutils >&2

[ -f "$toolchains/$archive" ] || { log "no $toolchains/$archive: put the project's shared folder beside it"; exit 1; }
want=$(awk -v f="$archive" '$2 == f || $2 == "*" f { print $1 }' "$toolchains/SHA256SUMS")
have=$(sha256sum <"$toolchains/$archive" | cut -d' ' -f1)
if [ -z "$want" ] || [ "$want" != "$have" ]; then
  log "$archive does not match its digest in $toolchains/SHA256SUMS"
  exit 1
fi

# The key stands for the source and for how it is built here.
key=$( { echo "$have"; cat "$here/runtime.sh" "$here/fuseprivate.h" "$here/fusermount_prog.c"; } |
  sha256sum | cut -c1-16)
dir=$cache/type2-runtime-$key
if [ -f "$dir/.complete" ]; then
  log "from the cache: $dir"
  echo "$dir/runtime-x86_64"
  exit 0
fi

log "building into $dir"
rm -rf "$dir.partial"
mkdir -p "$dir.partial/include/squashfuse"
tar -C "$dir.partial" -xzf "$toolchains/$archive"
src=$(echo "$dir.partial"/type2-runtime-*/src/runtime)
cp "$here/fuseprivate.h" "$dir.partial/include/squashfuse/"
sed -i 's/sqfs_usage(argv\[0\], true, true)/sqfs_usage(argv[0], true)/' "$src/runtime.c"
grep -q 'sqfs_usage(argv\[0\], true)' "$src/runtime.c" || { log "runtime.c no longer calls sqfs_usage as expected"; exit 1; }
(
  cd "$src"
  clang -std=gnu99 -Os -D_FILE_OFFSET_BITS=64 -DGIT_COMMIT="\"$(cat version)\"" \
    -I"$dir.partial/include" -I/usr/include/squashfuse -I/usr/include/fuse3 \
    -T data_sections.ld -ffunction-sections -fdata-sections -Wl,--gc-sections -static -static-pie -Wall -Werror \
    -Wl,--wrap=execv,--wrap=execvp runtime.c "$here/fusermount_prog.c" \
    -lsquashfuse -lsquashfuse_ll -lzstd -lz -llz4 -llzo2 -llzma -lfuse3 -o runtime-x86_64 2>&1 |
    grep -v "fuse_get_module\|Using 'dlopen' in statically linked" >&2 || true
  [ -x runtime-x86_64 ]
  strip --strip-debug --strip-unneeded runtime-x86_64
  printf 'AI\002' | dd of=runtime-x86_64 bs=1 count=3 seek=8 conv=notrunc status=none
)
mv "$src/runtime-x86_64" "$dir.partial/"
rm -rf "$dir.partial"/type2-runtime-*
touch "$dir.partial/.complete"
mv "$dir.partial" "$dir"
log "built $dir/runtime-x86_64"
echo "$dir/runtime-x86_64"
