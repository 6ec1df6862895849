/*
 * Runs a grant only when the model has a file and otherwise asks for one; the confirmation
 * directly follows the grant.
 */
#include "ui/page_context.h"

#include "editing/save_state_edit.h"
#include "ui/dialog_seam.h"
#include "ui/messages.h"

void grant(const PageContext &context, const std::function<void()> &give)
{
    if (!context.edit.hasFile()) {
        context.dialogs.showMessage(QString::fromLatin1(texts::kPleaseLoadFile));
        return;
    }
    give();
    context.dialogs.showMessage(QString::fromLatin1(texts::kGranted));
}
