#pragma once
// Texts that more than one command of the main window shows.

// A command that needs a save state, before any was loaded.
inline constexpr char kPleaseLoadFile[] = "Please load a file";
