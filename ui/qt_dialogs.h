#pragma once
// The dialog seam as the program uses it: real modal Qt dialogs.

#include "ui/dialog_seam.h"

class QFileDialog;
class QWidget;

class QtDialogs final : public DialogSeam {
public:
    explicit QtDialogs(QWidget *parent);

    void showMessage(const QString &text, const QString &title, Icon icon) override;
    bool askYesNo(const QString &text, const QString &title) override;
    std::optional<QString> chooseFileToOpen() override;
    std::optional<int> chooseState(const QString &fileName, const QList<StateRow> &states) override;

private:
    QWidget *parent_;
    QFileDialog *fileDialog_ = nullptr;  // once made, kept for the window's life: it remembers the last file
};
