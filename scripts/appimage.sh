#!/usr/bin/env bash
# Builds the editor as one AppImage for any x86-64 Linux with glibc 2.36 or
# later: build-appimage/Thalorim_Editor-<version>-x86_64.AppImage. Installs
# what is missing first (Debian 12, as root).
#
# Inside, under usr/: the editor as the Linux build makes it (a release build
# of its own in build-appimage/build, installed as the Debian package installs
# it: desktop entry, icons, MIME type, AppStream metainfo); Qt's xcb platform
# plugin; the libraries the two load but those every system supplies
# (scripts/appimage/bundle.cmake lists them and says why); the window's faces,
# which the editor adds from beside itself; and the Debian copyright file of
# every package something came from. At the top: AppRun, the desktop entry,
# the icon and .DirIcon, as the AppImage format wants them.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build-appimage
appdir=$out/AppDir
version=$(sed -n 's/^project(thalorim_editor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "appimage: no version in CMakeLists.txt's project()" >&2; exit 1; }
appimage=$out/Thalorim_Editor-$version-x86_64.AppImage

bash scripts/install-deps.sh
bash scripts/install-packages.sh squashfs-tools fontconfig libxcursor1
runtime=$(bash scripts/appimage/runtime.sh | tail -n 1)

cmake -S . -B "$out/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$out/build" --target thalorim-editor -j"$(nproc)"
rm -rf "$appdir"
cmake --install "$out/build" --prefix "$PWD/$appdir/usr" --strip >/dev/null

# Qt's plugins: only X11's, which Wayland desktops (the Steam Deck's among
# them) run through XWayland. qt.conf beside the program points Qt at this
# folder; AppRun keeps it from looking anywhere else.
qt_plugins=$(/usr/lib/qt6/bin/qtpaths6 --query QT_INSTALL_PLUGINS)
mkdir -p "$appdir/usr/plugins/platforms"
cp "$qt_plugins/platforms/libqxcb.so" "$appdir/usr/plugins/platforms/"
printf '[Paths]\nPrefix = ..\nPlugins = plugins\n' >"$appdir/usr/bin/qt.conf"

libraries=$(cmake -DEXECUTABLE="$appdir/usr/bin/thalorim-editor" \
  -DMODULES="$appdir/usr/plugins/platforms/libqxcb.so" -DLIB_DIR="$appdir/usr/lib" \
  -P scripts/appimage/bundle.cmake 2>&1)

# The faces the window is laid out for, as fontconfig finds them here (Debian's
# fonts-liberation and fonts-comic-neue).
faces=$appdir/usr/share/thalorim-editor/fonts
mkdir -p "$faces"
for family in 'Liberation Sans Narrow' 'Comic Neue'; do
  files=$(fc-list -f '%{file}\n' ":family=$family")
  [ -n "$files" ] || { echo "appimage: no $family on this system" >&2; exit 1; }
  while read -r file; do
    cp "$file" "$faces/"
    libraries+=$'\n'$file
  done <<<"$files"
done

# Whose work is inside, and under which terms. dpkg knows a file by the path
# its package ships, the link the loader found or the file behind it: both
# are asked, in one call.
libraries+=$'\n'$qt_plugins/platforms/libqxcb.so
mapfile -t paths < <(while read -r file; do echo "$file"; realpath "$file"; done <<<"$libraries")
while read -r package; do
  mkdir -p "$appdir/usr/share/doc/$package"
  cp "/usr/share/doc/$package/copyright" "$appdir/usr/share/doc/$package/"
done < <(dpkg -S "${paths[@]}" 2>/dev/null | cut -d: -f1 | sort -u)

# The AppImage's own top-level files.
cp scripts/appimage/AppRun "$appdir/AppRun"
chmod 755 "$appdir/AppRun"
cp "$appdir/usr/share/applications/thalorim-editor.desktop" "$appdir/"
cp "$appdir/usr/share/icons/hicolor/32x32/apps/thalorim-editor.png" "$appdir/"
ln -s thalorim-editor.png "$appdir/.DirIcon"

# The image, zstd-compressed, after the runtime: the runtime finds it at its
# own ELF end. The runtime's update-information and signature sections stay
# empty: the editor announces no update channel and is not signed.
rm -f "$out/image.squashfs"
mksquashfs "$appdir" "$out/image.squashfs" -comp zstd -root-owned -noappend -quiet -no-progress
cat "$runtime" "$out/image.squashfs" >"$appimage.partial"
rm "$out/image.squashfs"
chmod 755 "$appimage.partial"
mv "$appimage.partial" "$appimage"
echo "appimage: $appimage ($(du -h "$appimage" | cut -f1))"
