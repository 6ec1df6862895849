#include "ui/qt_dialogs.h"

#include "ui/choose_state_dialog.h"
#include "ui/fonts.h"
#include "ui/messages.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

namespace {

QString titleOrDefault(const QString &title)
{
    return title.isEmpty() ? QString::fromLatin1(texts::kApplicationTitle) : title;
}

// A dialog is a window of its own and does not take its parent's font;
// without this it would speak in the system font beside the window's.
void useWindowFont(QWidget *dialog)
{
    dialog->setFont(fonts::standard());
}

// The name boxes of the dialog that complete what is typed, each with a list
// that is a window of its own, like the dialog.
QList<QLineEdit *> completingBoxes(const QFileDialog *dialog)
{
    QList<QLineEdit *> boxes;
    for (QLineEdit *box : dialog->findChildren<QLineEdit *>()) {
        if (box->completer())
            boxes.append(box);
    }
    return boxes;
}

// Names are completed only while the dialog is shown. The list can open late,
// once the folder of a typed name has been read; after Enter closed the dialog
// it would stay over the main window and swallow the next click. A completer
// without a box opens no list.
void completeWhileShown(const QFileDialog *dialog, bool shown)
{
    for (QLineEdit *box : completingBoxes(dialog)) {
        QCompleter *completer = box->completer();
        completer->setWidget(shown ? box : nullptr);
        if (!shown)
            completer->popup()->hide();
    }
}

bool systemFileDialog()
{
    return QGuiApplication::platformName() == QLatin1String("windows");
}

// "Save states (*.zs* ...)", from the patterns of every format.
QString saveStatesFilter()
{
    QStringList patterns;
    for (const char *p : texts::kSaveStatePatterns)
        patterns << QString::fromLatin1(p);
    return QStringLiteral("%1 (%2)").arg(QLatin1String(texts::kSaveStatesFilter), patterns.join(QLatin1Char(' ')));
}

} // namespace

QtDialogs::QtDialogs(QWidget *parent)
    : parent_(parent)
{
}

void QtDialogs::showMessage(const QString &text, const QString &title, Icon icon)
{
    QMessageBox box(icon == Icon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    titleOrDefault(title), text, QMessageBox::Ok, parent_);
    useWindowFont(&box);
    box.exec();
}

bool QtDialogs::askYesNo(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::NoIcon, titleOrDefault(title), text,
                    QMessageBox::Yes | QMessageBox::No, parent_);
    useWindowFont(&box);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

// The same dialog every time, so it opens on the file and the filter chosen
// last. It is made on first use: a file dialog costs the start-up threads and
// memory.
std::optional<QString> QtDialogs::chooseFileToOpen()
{
    if (!fileDialog_) {
        fileDialog_ = new QFileDialog(parent_);
        // Windows' own dialog on Windows, as its users know it. On the Linux
        // desktops Qt's own, never a platform theme's: only this one takes the
        // window's font and lets its completion list be closed.
        fileDialog_->setOption(QFileDialog::DontUseNativeDialog, !systemFileDialog());
        fileDialog_->setFileMode(QFileDialog::ExistingFile);
        fileDialog_->setAcceptMode(QFileDialog::AcceptOpen);
        fileDialog_->setNameFilters({saveStatesFilter(), QString::fromLatin1(texts::kAllFilesFilter)});
        useWindowFont(fileDialog_);
        for (QLineEdit *box : completingBoxes(fileDialog_))
            useWindowFont(box->completer()->popup());
    }
    completeWhileShown(fileDialog_, true);
    const int result = fileDialog_->exec();
    completeWhileShown(fileDialog_, false);
    if (result != QDialog::Accepted || fileDialog_->selectedFiles().isEmpty())
        return std::nullopt;
    return fileDialog_->selectedFiles().constFirst();
}

std::optional<int> QtDialogs::chooseState(const QString &fileName, const QList<StateRow> &states)
{
    frmChooseState dialog(fileName, states, parent_);
    if (dialog.exec() != QDialog::Accepted || dialog.chosen() < 0)
        return std::nullopt;
    return dialog.chosen();
}
