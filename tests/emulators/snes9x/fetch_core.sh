#!/usr/bin/env bash
# Fetches the WebAssembly RetroArch with Snes9x linked in from the npm registry
# into DIR and unpacks it there: DIR/core/snes9x_libretro.{js,wasm}.
# The tarball is kept in DIR and checked against its pinned digest, so a
# second run neither downloads nor unpacks again.
set -euo pipefail

readonly package=@emulatorjs/core-snes9x version=4.2.3
readonly tarball=emulatorjs-core-snes9x-$version.tgz
readonly integrity=JTe9Rv9eOuCkgkG4ILwuCZUqNcVI3m9ju1NHTTjridUlFgJSqL4DUqF/vLKN9olCpsqlJFfcCayAOoikJxefwA==
# The package holds four builds; this one needs neither threads nor a browser's
# newer features.
readonly build=snes9x-wasm.data

fail() { echo "fetch_core: $*" >&2; exit 1; }
(($# == 1)) || { echo "usage: $0 DIR" >&2; exit 2; }
dir=$1
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

digest() {
  node -e 'process.stdout.write(require("crypto").createHash("sha512")
    .update(require("fs").readFileSync(process.argv[1])).digest("base64"))' "$1"
}
stamp=$dir/core/.unpacked-$version

if [[ -f $stamp && -f $dir/$tarball && $(digest "$dir/$tarball") == "$integrity" ]]; then
  exit 0
fi

if [[ ! -f $dir/$tarball || $(digest "$dir/$tarball") != "$integrity" ]]; then
  rm -f "$dir/$tarball"
  # npm's own cache stays in the build tree too.
  (cd "$dir" && npm pack --silent --cache "$dir/npm-cache" "$package@$version" >/dev/null) ||
    fail "npm pack $package@$version failed"
  [[ -f $dir/$tarball ]] || fail "npm pack left no $tarball in $dir"
  [[ $(digest "$dir/$tarball") == "$integrity" ]] || fail "$tarball does not match its pinned digest"
fi

rm -rf "$dir/package" "$dir/core"
tar -xzf "$dir/$tarball" -C "$dir" package/$build || fail "$tarball holds no package/$build"
7z x -y -bd -o"$dir/core" "$dir/package/$build" >/dev/null || fail "7z cannot unpack $build"
for f in snes9x_libretro.js snes9x_libretro.wasm; do
  [[ -s $dir/core/$f ]] || fail "$build holds no $f"
done
rm -rf "$dir/package"
touch "$stamp"
