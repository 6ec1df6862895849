#!/usr/bin/env bash
# Installs what building, running and testing the editor needs on Debian 12, if missing.
set -euo pipefail

packages=(
  g++ cmake make
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-liberation fonts-comic-neue
  # desktop integration and the Debian package: their validators, the MIME
  # database tools, and dpkg-shlibdeps and file for the package's dependencies
  desktop-file-utils appstream shared-mime-info dpkg-dev file
  # fuzzing: clang with libFuzzer and its sanitizer runtimes, and the symbolizer for readable reports
  clang-14 libclang-rt-14-dev llvm-14
  # end-to-end stage: a headless X server, and keys, clicks and the clipboard from outside
  xvfb xdotool xclip
  # real-emulator round trip: the test ROM's assembler, the bsnes-mercury cores,
  # RetroArch in a D-Bus session and a network namespace of its own (ip brings
  # up its loopback), and zlib to read RetroArch's compressed states
  cc65 libretro-bsnes-mercury-accuracy libretro-bsnes-mercury-balanced
  libretro-bsnes-mercury-performance retroarch dbus iproute2 zlib1g-dev
  # the WebAssembly Snes9x comes from the npm registry as a 7z archive
  p7zip-full
)
# node and npm run the WebAssembly Snes9x; the machines come with Node.js 20,
# so Debian's are a fallback only (they would clash with an installed one).
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
