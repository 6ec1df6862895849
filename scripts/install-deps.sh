#!/usr/bin/env bash
# Installs what building, running and testing the editor needs on Debian 12, if missing.
set -euo pipefail

packages=(
  g++ cmake make
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # compressed save states (gzip, RetroArch's RZIP)
  zlib1g-dev
  # what other kind of file a file is: libmagic and its database, which the
  # program ships a copy of
  libmagic-dev libmagic-mgc
  fonts-liberation fonts-comic-neue
  # desktop integration and the Debian package: their validators, the MIME
  # database tools, GIO's gio for the types GNOME's file managers see, and
  # dpkg-shlibdeps and file for the package's dependencies
  desktop-file-utils appstream shared-mime-info libglib2.0-bin dpkg-dev file
  # fuzzing: clang with libFuzzer and its sanitizer runtimes, and the symbolizer for readable reports
  clang-14 libclang-rt-14-dev llvm-14
  # end-to-end stage: a headless X server, and keys, clicks and the clipboard from outside
  xvfb xdotool xclip
  # saves on FUSE file systems: a bind mount and a FAT image, made and mounted by the tests
  fuse3 bindfs fusefat dosfstools
  # real-emulator round trip: the test ROM's assembler, the bsnes-mercury cores,
  # RetroArch in a D-Bus session and a network namespace of its own (ip brings
  # up its loopback)
  cc65 libretro-bsnes-mercury-accuracy libretro-bsnes-mercury-balanced
  libretro-bsnes-mercury-performance retroarch dbus iproute2
  # the driver reads WRAM from the states of a core that gives RetroArch no
  # memory map (Snes9x): perl's Compress::Zlib inflates their RZIP chunks
  perl
  # the WebAssembly Snes9x comes from the npm registry as a 7z archive
  p7zip-full
  # ZSNES, built from source by the test command: a 32-bit x86 program (the
  # :i386 libraries need Debian's i386 architecture, added below), its
  # assembler and Python code generator, and QEMU's user-mode emulator to run
  # it where the kernel runs no 32-bit code
  nasm gcc-multilib g++-multilib pkg-config python3 libsdl1.2-dev:i386 zlib1g-dev:i386
  libpng-dev:i386 libgl-dev:i386 libx11-dev:i386 qemu-user
  # Mesen2's emulation core, built from source by the test command: its
  # makefile compiles with clang++ (Debian's clang gives that name) against SDL2
  clang libsdl2-dev
  # standalone Snes9x's Linux program and ares' Super Famicom cores, built from
  # source by the test command: Snes9x's configure insists on X11 and its X
  # Extension library, ares v126 links them; and Debian's ares program, driven
  # on an X server
  ares libx11-dev libxext-dev
  # standalone bsnes, built from source by the test command with its GTK 3
  # window (hiro=gtk3)
  libgtk-3-dev libgtksourceview-3.0-dev
  # the shell scripts' lint, run as a test
  shellcheck
)
# node and npm run the WebAssembly Snes9x; the machines come with Node.js 20,
# so Debian's are a fallback only (they would clash with an installed one).
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

# The :i386 packages above come from Debian's i386 architecture, which a fresh
# amd64 machine does not have; they show as missing until it is added, so the
# update below fetches its package lists too.
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
