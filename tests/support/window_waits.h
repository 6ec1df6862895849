#pragma once
// How long a window test waits for the window system: Wine on a busy machine
// has taken more than Qt's own 5 s to activate a window or move the focus.
// Only a failure waits this long.

inline constexpr int kWindowWait = 30000;
