#pragma once
// The dialog that asks which state of a file of several to open (standalone
// bsnes's archive): a line that names the file, the states with when each
// was saved, most recent first and selected, and OK and Cancel. Enter or a
// double click opens the selected state; Escape cancels.

#include "ui/dialog_seam.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

class frmChooseState final : public QDialog {
    Q_OBJECT

public:
    frmChooseState(const QString &fileName, const QList<DialogSeam::StateRow> &states, QWidget *parent);

    // The row selected; -1 where none is.
    int chosen() const;

private:
    void createElements(const QString &fileName, const QList<DialogSeam::StateRow> &states);
    void connectHandlers();

    QTreeWidget *lstStates = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
};
