#include "ui/qt_dialogs.h"

#include "ui/fonts.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QMessageBox>

namespace {

QString titleOrDefault(const QString &title)
{
    return title.isEmpty() ? QString::fromLatin1(kApplicationTitle) : title;
}

// A dialog is a window of its own and does not take its parent's font;
// without this it would speak in the system font beside the window's.
void useWindowFont(QWidget *dialog)
{
    dialog->setFont(fonts::standard());
}

// The lists that complete what is typed into the dialog's name box. Each
// is a window of its own, like the dialog.
QList<QAbstractItemView *> completionLists(const QFileDialog *dialog)
{
    QList<QAbstractItemView *> lists;
    for (const QCompleter *completer : dialog->findChildren<QCompleter *>()) {
        if (QAbstractItemView *list = completer->popup())
            lists.append(list);
    }
    return lists;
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

// The same dialog every time, so it opens on the file chosen last. It is
// made on first use: a file dialog costs the start-up threads and memory.
std::optional<QString> QtDialogs::chooseFileToOpen()
{
    if (!fileDialog_) {
        fileDialog_ = new QFileDialog(parent_);
        // Qt's own dialog on every desktop, never a platform theme's: only
        // this one takes the window's font and lets its completion list be closed.
        fileDialog_->setOption(QFileDialog::DontUseNativeDialog);
        fileDialog_->setFileMode(QFileDialog::ExistingFile);
        fileDialog_->setAcceptMode(QFileDialog::AcceptOpen);
        useWindowFont(fileDialog_);
        for (QAbstractItemView *list : completionLists(fileDialog_))
            useWindowFont(list);
    }
    const int result = fileDialog_->exec();
    // Enter on a name that the completion list offers closes the dialog but can
    // leave the list open over the main window, where it swallows the next click.
    for (QAbstractItemView *list : completionLists(fileDialog_))
        list->hide();
    if (result != QDialog::Accepted || fileDialog_->selectedFiles().isEmpty())
        return std::nullopt;
    return fileDialog_->selectedFiles().constFirst();
}
