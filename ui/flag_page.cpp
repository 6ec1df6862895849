/*
 * Asks its question each time this page becomes the current tab, and passes check box changes on
 * to the editing model only while the latest answer was Yes.
 */
#include "ui/flag_page.h"

#include "editing/save_state_edit.h"
#include "ui/dialog_seam.h"
#include "ui/field_boxes.h"
#include "ui/messages.h"
#include "ui/tab_control.h"

FlagPage::FlagPage(const PageContext &context, TabControl *tabs, const char *prompt, fields::Owner owner)
    : QWidget(tabs), context_(context), prompt_(prompt), owner_(owner)
{
    // Comparing the page itself rather than a tab number keeps this working wherever the page
    // stands in the row.
    connect(tabs, &TabControl::currentChanged, this, [this, tabs](int current) {
        if (tabs->page(current) == this)
            SSTab1_Click();
    });
}

void FlagPage::SSTab1_Click()
{
    editing_ = context_.dialogs.askYesNo(QString::fromLatin1(prompt_), QString::fromLatin1(texts::kPromptTitle));
    if (editing_)
        context_.edit.fill(owner_, 0);
}

void FlagPage::flagChanged(const QCheckBox *box)
{
    if (editing_)
        context_.boxes.takeFlag(box, context_.edit);
}
