#pragma once
// Every message box and the file-open dialog of the main window go through
// this seam, so that tests can answer them without a modal loop.

#include <QString>

#include <optional>

class DialogSeam {
public:
    enum class Icon { None, Exclamation };

    virtual ~DialogSeam() = default;

    // A modal box with an OK button. An empty title shows the application's title.
    virtual void showMessage(const QString &text, const QString &title = {}, Icon icon = Icon::None) = 0;
    // A modal box with the buttons Yes and No; true when Yes was pressed.
    virtual bool askYesNo(const QString &text, const QString &title) = 0;
    // The file-open dialog: the path the user confirmed, or nothing on cancel.
    virtual std::optional<QString> chooseFileToOpen() = 0;
};
