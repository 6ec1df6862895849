#pragma once
// What every page works with: the editing model, the dialogs, and the
// bindings of boxes to fields that the main window reads when saving.

#include <functional>

class DialogSeam;
class FieldBoxes;
namespace editing {
class SaveStateEdit;
}

struct PageContext {
    editing::SaveStateEdit &edit;
    DialogSeam &dialogs;
    FieldBoxes &boxes;
};

// Runs a grant of the buttons that give everything of a kind, once a save
// state was chosen, then confirms it.
void grant(const PageContext &context, const std::function<void()> &give);
