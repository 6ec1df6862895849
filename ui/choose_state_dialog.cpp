/*
 * Builds a fixed-size dialog and reports the user's pick as a row number. The constructor creates
 * the elements and then connects their signals. OK or activating a row accepts the dialog, and
 * Cancel rejects it. The caller reads chosen() afterwards; rejecting does not clear the selection,
 * so the dialog's result has to be checked first.
 */
#include "ui/choose_state_dialog.h"

#include "ui/fonts.h"
#include "ui/labels.h"
#include "ui/messages.h"
#include "ui/twips.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

frmChooseState::frmChooseState(const QString &fileName, const QList<DialogSeam::StateRow> &states, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChooseState"));
    setWindowTitle(QString::fromLatin1(texts::kChooseStateTitle));
    // A dialog is a window of its own and does not take its parent's font.
    setFont(fonts::standard());
    // Both sides scale by the horizontal resolution: at 96 dpi, 4800 by 3660 twips (1440 to the
    // inch) become 320 by 244 pixels.
    setFixedSize(twipsToPixels(4800, logicalDpiX()), twipsToPixels(3660, logicalDpiX()));

    // The elements must exist first, since connectHandlers() dereferences pointers that are null
    // until then.
    createElements(fileName, states);
    connectHandlers();
}

int frmChooseState::chosen() const
{
    // A Ctrl+click can deselect a row that stays current, so being current is not enough.
    QTreeWidgetItem *item = lstStates->currentItem();
    return item && item->isSelected() ? lstStates->indexOfTopLevelItem(item) : -1;
}

void frmChooseState::createElements(const QString &fileName, const QList<DialogSeam::StateRow> &states)
{
    QLabel *lblChoose = newLabel(this, "lblChoose", QString::fromLatin1(texts::kChooseState).arg(fileName), Qt::AlignLeft,
                                 LabelLines::Wrapped);

    lstStates = new QTreeWidget(this);
    lstStates->setObjectName(QStringLiteral("lstStates"));
    lstStates->setColumnCount(2);
    lstStates->setHeaderLabels({QString::fromLatin1(texts::kStateColumn), QString::fromLatin1(texts::kSavedColumn)});
    lstStates->setRootIsDecorated(false);
    lstStates->setUniformRowHeights(true);
    lstStates->setSelectionMode(QAbstractItemView::SingleSelection);
    lstStates->header()->setSectionsMovable(false);
    // Rows keep the order of `states` and are never sorted, so the index chosen() returns is also
    // an index into that list. The tree owns the items.
    for (const DialogSeam::StateRow &state : states)
        new QTreeWidgetItem(lstStates, {state.name, state.saved});
    lstStates->setColumnWidth(0, twipsToPixels(2400, logicalDpiX()));

    cmdOK = new QPushButton(QString::fromLatin1(texts::kOk), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QString::fromLatin1(texts::kCancel), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Dialog buttons are auto-default unless told otherwise; with that on, Enter would press
    // Cancel whenever it had the focus.
    cmdCancel->setAutoDefault(false);

    place(lblChoose, 120, 120, 4560, 420);
    place(lstStates, 120, 600, 4560, 2400);
    place(cmdOK, 2520, 3120, 975, 375);
    place(cmdCancel, 3705, 3120, 975, 375);

    // Current and so selected: the most recent.
    if (QTreeWidgetItem *first = lstStates->topLevelItem(0))
        lstStates->setCurrentItem(first);
    // Up and Down move through the states, Enter opens the one selected.
    lstStates->setFocus();
}

void frmChooseState::connectHandlers()
{
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstStates, &QTreeWidget::itemActivated, this, [this] { accept(); });
    // No state selected, nothing to open.
    connect(lstStates, &QTreeWidget::itemSelectionChanged, this,
            [this] { cmdOK->setEnabled(!lstStates->selectedItems().isEmpty()); });
}
