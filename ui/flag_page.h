#pragma once
// A page of check boxes that each own one bit of the flag bytes of one owner
// (the special items, the spells). Going to the page asks whether to edit
// them: a Yes clears the bytes and lets the boxes change bits, a No leaves the
// bytes as they are and the boxes change nothing.

#include "fields/field_map.h"
#include "ui/page_context.h"

#include <QWidget>

class QCheckBox;
class TabControl;

class FlagPage : public QWidget {
public:
    // Whether the user said Yes the last time the page asked.
    bool editing() const { return editing_; }

protected:
    FlagPage(const PageContext &context, TabControl *tabs, const char *prompt, fields::Owner owner);

    // The one step of every check box's handler, run whenever the box
    // changes, by a click or by code: while the page edits, the box's bit
    // follows the box.
    void flagChanged(const QCheckBox *box);

    PageContext context_;

private:
    void SSTab1_Click();

    const char *prompt_;
    fields::Owner owner_;
    bool editing_ = false;
};
