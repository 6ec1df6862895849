#pragma once
// What the editor sets up on the application before its window: names the
// desktop knows it by, its icon and the faces carried beside it; then the
// main window itself.

#include "ui/dialog_seam.h"

#include <QString>

#include <memory>

class frmThalorim;

void setUpApplication();

// Shows the main window and, given a save state, loads it over the fresh
// window as a confirmed File > Load does. Without a seam the window shows
// real dialogs.
std::unique_ptr<frmThalorim> startEditor(const QString &file, std::unique_ptr<DialogSeam> dialogs = nullptr);
