#include "ui/page_context.h"

#include "savestate/save_state_edit.h"
#include "ui/dialog_seam.h"
#include "ui/messages.h"

#include <QCheckBox>

void grant(const PageContext &context, const std::function<void()> &give)
{
    if (!context.edit.hasFile()) {
        context.dialogs.showMessage(QString::fromLatin1(texts::kPleaseLoadFile));
        return;
    }
    give();
    context.dialogs.showMessage(QString::fromLatin1(texts::kGranted));
}

void bindFlagBox(const PageContext &context, QCheckBox *box, const savestate::FlagBox &flag,
                 savestate::Owner owner, int firstIndex, const bool &editing)
{
    const std::size_t field = savestate::fieldIndexOf(owner, firstIndex + flag.byte);
    savestate::SaveStateEdit &edit = context.edit;
    const quint8 bit = flag.bit;
    // toggled, not clicked: a grant checks the boxes from code. The bit is set
    // outright, so a box whose state disagrees with its bit (after a grant, a
    // second Yes or a load) still changes only that bit.
    QObject::connect(box, &QCheckBox::toggled, box, [&edit, &editing, field, bit](bool on) {
        if (editing)
            edit.setBit(field, bit, on);
    });
}
