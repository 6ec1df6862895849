#pragma once
// Shared by both start-up programs, so that they end at the same moment: once
// their window was first exposed and painted.

class QWidget;

// Shows the window and runs the event loop until the window's first frame is
// done; then writes the monotonic clock in nanoseconds to standard output and
// returns the event loop's exit code.
int showAndQuit(QWidget &window);
