#pragma once
// What every page works with: the editing model, the dialogs, and the
// bindings of boxes to fields that the main window reads when saving.

#include "savestate/field_map.h"

#include <functional>

class DialogSeam;
class FieldBoxes;
class QCheckBox;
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

// The one handler of every flag check box: while `editing` is on, a change of
// the box, by a click or by code, sets or clears its bit of the field of
// `owner` at index `firstIndex + flag.byte`, and nothing else.
void bindFlagBox(const PageContext &context, QCheckBox *box, const savestate::FlagBox &flag,
                 savestate::Owner owner, int firstIndex, const bool &editing);
