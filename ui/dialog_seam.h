#pragma once
// Every message box and the file-open dialog of the main window go through
// this seam, so that tests can answer them without a modal loop.

#include <QList>
#include <QString>

#include <optional>

class DialogSeam {
public:
    enum class Icon { None, Exclamation };
    // One state of a file that holds several, as the dialog that asks lists it.
    struct StateRow {
        QString name;   // as its emulator names it: "Quick slot 1"
        QString saved;  // when, as the dialog shows it
    };

    virtual ~DialogSeam() = default;

    // A modal box with an OK button. An empty title shows the application's title.
    virtual void showMessage(const QString &text, const QString &title = {}, Icon icon = Icon::None) = 0;
    // A modal box with the buttons Yes and No; true when Yes was pressed.
    virtual bool askYesNo(const QString &text, const QString &title) = 0;
    // The file-open dialog: the path the user confirmed, or nothing on cancel.
    virtual std::optional<QString> chooseFileToOpen() = 0;
    // The dialog that asks which of the states of `fileName` to open, the
    // first row selected: the row chosen, or nothing on Cancel.
    virtual std::optional<int> chooseState(const QString &fileName, const QList<StateRow> &states) = 0;
};
