#pragma once
// The window's faces carried beside the program, in
// <program folder>/../share/thalorim-editor/fonts: the AppImage brings them
// for systems that lack them. The Debian package takes them from the system
// and has no such folder.

void addBundledFonts();
