/*
 * Drives the main window the way a user does: openWindow() builds a scratch folder, a dialog
 * script and a window, and the other helpers act on these until closeWindow() tears them down. The
 * window is given the script object, and dialogs_ is a plain pointer to it for queueing answers.
 */
#include "tests/support/window_test.h"

#include "tests/support/save_state_fixture.h"
#include "tests/support/window_waits.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

void WindowTest::openWindow()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    auto dialogs = std::make_unique<ScriptedDialogs>();
    dialogs_ = dialogs.get();
    window_ = std::make_unique<frmThalorim>(std::move(dialogs));
}

void WindowTest::closeWindow()
{
    // Copied before the reset, since the script goes with the window. The checks come last because
    // a failing QVERIFY2 returns at once and would skip the teardown.
    const QStringList unexpected = dialogs_->unexpected;
    const bool unusedAnswers = !dialogs_->answers.isEmpty() || !dialogs_->files.isEmpty() || !dialogs_->stateChoices.isEmpty();
    window_.reset();
    dir_.reset();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join("; ")));
    QVERIFY2(!unusedAnswers, "a scripted answer was never asked for");
}

void WindowTest::load(const std::optional<QString> &path)
{
    dialogs_->files.append(path);
    element<QAction>(QStringLiteral("mnuFileLoad"))->trigger();
}

void WindowTest::save()
{
    element<QPushButton>(QStringLiteral("cmdSave"))->click();
}

bool WindowTest::drop(const QString &target, const QList<QUrl> &urls, const QString &text)
{
    QWidget *widget = target.isEmpty() ? window_.get() : element<QWidget>(target);
    // An editable list is covered by its line edit, so the events go there; a list that takes no
    // typing has none.
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        widget = combo->lineEdit();
    QMimeData mime;
    mime.setUrls(urls);
    if (!text.isEmpty())
        mime.setText(text);
    const QPoint at = widget->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    // As on a desktop, a refused drag never becomes a drop.
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &dropped);
    return dropped.isAccepted();
}

void WindowTest::showActive()
{
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get(), kWindowWait));
}

QString WindowTest::writeImage(const QString &name, const QByteArray &bytes) const
{
    return fixture::writeFile(dir_->path(), name, bytes);
}

QStringList WindowTest::snapshot(const QWidget *window)
{
    QStringList texts;
    for (const QLineEdit *e : window->findChildren<QLineEdit *>())
        texts << e->objectName() + "=" + e->text();
    for (const QComboBox *c : window->findChildren<QComboBox *>())
        texts << c->objectName() + "=" + QString::number(c->currentIndex()) + ":" + c->currentText();
    // Sorted so that two snapshots compare equal whatever order the children were found in.
    texts.sort();
    return texts;
}
