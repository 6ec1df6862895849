#pragma once
// The About window: the program's version and its author. It stands in for
// the main window while shown and hands back to it on "Back" or on closing.

#include <QPointer>
#include <QWidget>

class QPushButton;

class frmAbout final : public QWidget {
    Q_OBJECT

public:
    // A window of its own, not a child of the main window it swaps with.
    explicit frmAbout(QWidget *mainWindow);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createElements();
    void connectHandlers();

    void cmdBack_Click();
    void Form_Unload();

    QPointer<QWidget> mainWindow_;
    QPushButton *cmdBack = nullptr;
};
