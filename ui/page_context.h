#pragma once
// What every page works with: the editing model, the dialogs, and the
// bindings of boxes to fields that the main window reads when saving.

#include "savestate/field_map.h"

#include <functional>

class DialogSeam;
class FieldBoxes;
namespace savestate {
class SaveStateEdit;
}

struct PageContext {
    savestate::SaveStateEdit &edit;
    DialogSeam &dialogs;
    FieldBoxes &boxes;
};

// Runs a grant of the buttons that give everything of a kind, once a save
// state was chosen, then confirms it.
void grant(const PageContext &context, const std::function<void()> &give);

// What every flag check box does when it changes, by a click or by code
// (handlers run on toggled, so a grant that checks boxes runs them too):
// while `editing` is on, sets or clears the box's bit of the field of `owner`
// at index `firstIndex + flag.byte`, and nothing else. The bit is set
// outright, so a box whose state disagrees with its bit (after a grant, a
// second Yes or a load) still changes only that bit.
void flagBoxChanged(const PageContext &context, const savestate::FlagBox &flag, savestate::Owner owner,
                    int firstIndex, bool editing, bool checked);
