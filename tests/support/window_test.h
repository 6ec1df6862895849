#pragma once
// Common ground of the tests that drive the main window through its own
// menus and buttons: a scratch folder, scripted dialogs and a fresh window.

#include "tests/support/scripted_dialogs.h"
#include "ui/main_window.h"

#include <QList>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>

class WindowTest : public QObject {
protected:
    // Call from init() and cleanup().
    void openWindow();
    void closeWindow();

    template <typename T>
    T *element(const QString &name) const
    {
        T *found = window_->findChild<T *>(name);
        if (!found)
            qFatal("no element %s", qPrintable(name));
        return found;
    }

    // File > Load, with the file dialog answered by path (nothing = Cancel).
    void load(const std::optional<QString> &path);
    // The Save button.
    void save();
    // Drags the data over an element of the window (the window itself for an
    // empty name) and drops it; true when the drag was accepted.
    bool drop(const QString &target, const QList<QUrl> &urls, const QString &text = {});
    // Shows the window and makes it the active one, so that the keyboard
    // focus and shortcuts work as on a desktop.
    void showActive();
    QString writeImage(const QString &name, const QByteArray &bytes) const;
    // Every box text and list text of a main window, for "same contents" checks.
    static QStringList snapshot(const QWidget *window);

    std::unique_ptr<QTemporaryDir> dir_;
    ScriptedDialogs *dialogs_ = nullptr;
    std::unique_ptr<frmThalorim> window_;
};
