// The real modal dialogs, answered from inside their own event loop as soon
// as they are shown: they speak in the window's font, the message boxes of
// the main window carry the icon they must, and the file dialog leaves no
// completion list behind, shows save states first, and keeps the file chosen.

#include "tests/support/foreign_fixture.h"
#include "tests/support/save_state_fixture.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/qt_dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QAction>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

// What a dialog looked like while it was shown; checked after it closed, so
// that a failed check can never leave a modal loop waiting.
struct Seen {
    bool shown = false;
    QString dialogFamily;
    qreal dialogPoints = 0;
    QString textFamily;  // of the box's text or the dialog's name box
    bool listWasShown = false;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool iconDrawn = false;
    QString focused;  // the element that takes the keys
};

// Runs `answer` on the first modal dialog shown, from its own event loop; the
// answer must close it. The timer gives up after a while, so a dialog that is
// never shown leaves nothing running.
void whenModalShown(const std::function<void(QDialog *)> &answer)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, answer] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog && ++*tries < 1000)
            return;
        timer->stop();
        timer->deleteLater();
        if (dialog)
            answer(dialog);
    });
    timer->start();
}

// On Windows the file dialog is Windows' own, which has none of Qt's widgets to drive.
bool systemFileDialog()
{
    return QGuiApplication::platformName() == QLatin1String("windows");
}

void noteFonts(Seen &seen, const QDialog *dialog, const QWidget *text)
{
    seen.shown = true;
    seen.dialogFamily = dialog->font().family();
    seen.dialogPoints = dialog->font().pointSizeF();
    seen.textFamily = text ? text->font().family() : QString();
}

// The names the file dialog lists in its folder once it has read it.
QStringList listedNames(QFileDialog *dialog, int expected)
{
    auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
    if (!view)
        return {QStringLiteral("(no list)")};
    const auto names = [view] {
        QStringList listed;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            listed << view->model()->index(row, 0, root).data().toString();
        listed.sort();
        return listed;
    };
    // Once the folder is read, or as it stands when the wait gives up: the caller compares.
    static_cast<void>(QTest::qWaitFor([&] { return names().size() == expected; }, 5000));
    return names();
}

const QString kSaveStatesFilter = QStringLiteral("Save states (*.zs* *.00[0-9] *.frz *.oops *.undo *.state* *.bs[1-9] *.bsu *.blu *.mss *.bsz *.bst)");
const QString kAllFilesFilter = QStringLiteral("All files (*)");

} // namespace

class TestQtDialogs final : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        window_ = new QWidget;
        window_->setFont(fonts::standard());
        window_->show();
    }
    void cleanup() { delete window_; }

    void dialogsUseWindowFont_data();
    void dialogsUseWindowFont();
    void windowMessagesCarryTheirIcon_data();
    void windowMessagesCarryTheirIcon();
    void fileDialogClosesItsCompletionList();
    void fileDialogShowsSaveStatesFirst();
    void fileChosenUnderAllFilesIsRecognisedAsEver();
    void fileDialogIsThisSystemsChoice();
    void stateDialogOpensTheStateChosen_data();
    void stateDialogOpensTheStateChosen();

private:
    QWidget *window_ = nullptr;
};

void TestQtDialogs::dialogsUseWindowFont_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("message") << 0;
    QTest::newRow("message with icon") << 1;
    QTest::newRow("yes or no") << 2;
    QTest::newRow("file dialog") << 3;
    QTest::newRow("state dialog") << 4;
}

void TestQtDialogs::dialogsUseWindowFont()
{
    QFETCH(int, kind);
    if (kind == 3 && systemFileDialog())
        QSKIP("Windows' own file dialog speaks Windows' font");
    QtDialogs real(window_);
    DialogSeam &dialogs = real;  // the window calls them through the seam, defaults included
    Seen seen;
    whenModalShown([&seen](QDialog *dialog) {
        const QWidget *text = dialog->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!text)
            text = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!text)
            text = dialog->findChild<QTreeWidget *>(QStringLiteral("lstStates"));
        noteFonts(seen, dialog, text);
        dialog->reject();
    });

    switch (kind) {
    case 0: dialogs.showMessage(QStringLiteral("Please load a file")); break;
    case 1:
        dialogs.showMessage(QStringLiteral("Saved"), QStringLiteral("Thalorim"),
                            DialogSeam::Icon::Exclamation);
        break;
    case 2: dialogs.askYesNo(QStringLiteral("Edit?"), QStringLiteral("Edit Confirmation.")); break;
    case 3: QVERIFY(!dialogs.chooseFileToOpen()); break;
    case 4: QVERIFY(!dialogs.chooseState(QStringLiteral("Game.bsz"), {{QStringLiteral("Undo"), QString()}})); break;
    }

    QVERIFY2(seen.shown, "no modal dialog was shown");
    const QFont want = fonts::standard();
    QCOMPARE(seen.dialogFamily, want.family());
    QCOMPARE(seen.dialogPoints, want.pointSizeF());
    QCOMPARE(seen.textFamily, want.family());
}

void TestQtDialogs::windowMessagesCarryTheirIcon_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("money");  // typed before the save; empty: as loaded
    QTest::addColumn<QString>("text");
    QTest::addColumn<QMessageBox::Icon>("icon");

    QTest::newRow("saved") << true << "" << "Saved, Happy Gaming!" << QMessageBox::Warning;
    QTest::newRow("entry refused") << true << "10,000,000" << "Please set Money to 9,999,999 or below"
                                   << QMessageBox::NoIcon;
    QTest::newRow("nothing loaded") << false << "" << "Please load a file" << QMessageBox::NoIcon;
}

// Through a main window that shows its own dialogs, as the program does.
void TestQtDialogs::windowMessagesCarryTheirIcon()
{
    QFETCH(bool, loaded);
    QFETCH(QString, money);
    QFETCH(QString, text);
    QFETCH(QMessageBox::Icon, icon);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    frmThalorim window;
    window.show();
    if (loaded)
        window.loadChosenFile(fixture::writeFile(dir.path(), "state.zst", fixture::validSaveState(5)));
    QVERIFY(window.state().SaveStatePath.isEmpty() != loaded);
    if (!money.isEmpty())
        window.findChild<QLineEdit *>(QStringLiteral("txtMoney"))->setText(money);

    Seen seen;
    whenModalShown([&seen](QDialog *dialog) {
        seen.shown = true;
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            seen.text = box->text();
            seen.title = box->windowTitle();
            seen.icon = box->icon();
            seen.iconDrawn = !box->iconPixmap().isNull();
        }
        dialog->accept();
    });
    window.findChild<QPushButton *>(QStringLiteral("cmdSave"))->click();

    QVERIFY2(seen.shown, "no message box was shown");
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.title, QStringLiteral("Thalorim"));
    QCOMPARE(seen.icon, icon);
    QCOMPARE(seen.iconDrawn, icon != QMessageBox::NoIcon);
}

// Confirming a name by Enter from the list is driven on a real X server by
// the end-to-end stage; here the list is left open by hand and the dialog cancelled.
void TestQtDialogs::fileDialogClosesItsCompletionList()
{
    if (systemFileDialog())
        QSKIP("Windows' own file dialog keeps its own lists");
    QtDialogs dialogs(window_);
    Seen seen;
    QPointer<QAbstractItemView> list;
    whenModalShown([&seen, &list](QDialog *dialog) {
        seen.shown = true;
        if (auto *completer = dialog->findChild<QCompleter *>(); completer && completer->popup()) {
            list = completer->popup();
            list->show();
            seen.listWasShown = list->isVisible();
        }
        dialog->reject();
    });

    QVERIFY(!dialogs.chooseFileToOpen());

    QVERIFY2(seen.shown, "no file dialog was shown");
    QVERIFY2(seen.listWasShown, "the file dialog has no completion list to show");
    QVERIFY2(list && !list->isVisible(), "the completion list outlived the file dialog");
}

// "Save states" first, with the names of every format edited; "All files" beside it.
void TestQtDialogs::fileDialogShowsSaveStatesFirst()
{
    if (systemFileDialog())
        QSKIP("Windows' own file dialog lists the folder itself; fileDialogIsThisSystemsChoice checks its filters");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Sorted as the list is read back; no two names alike but for case, for Windows.
    const QStringList states{"Game.000", "Game.009", "Game.bs1", "Game.bsu", "Game.bsz", "Game.frz", "Game.oops", "Game.state", "Game.state.auto",
                             "Game.state12", "Game.undo", "Game.zs1", "Game.zst", "Game_1.mss", "Slot 1.bst", "Slot.ZST"};
    const QStringList others{"Game.001.txt", "Game.sfc", "Game.srm", "notes.txt"};
    for (const QString &name : states + others)
        fixture::writeFile(dir.path(), name, "x");

    QtDialogs dialogs(window_);
    QStringList filters;
    QString selected;
    QStringList listed;
    QStringList listedUnderAll;
    whenModalShown([&](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (files) {
            filters = files->nameFilters();
            selected = files->selectedNameFilter();
            files->setDirectory(dir.path());
            listed = listedNames(files, int(states.size()));
            files->selectNameFilter(kAllFilesFilter);
            listedUnderAll = listedNames(files, int(states.size() + others.size()));
        }
        dialog->reject();
    });

    QVERIFY(!dialogs.chooseFileToOpen());

    QCOMPARE(filters, QStringList({kSaveStatesFilter, kAllFilesFilter}));
    QCOMPARE(selected, kSaveStatesFilter);
    QCOMPARE(listed, states);
    QStringList all = states + others;
    all.sort();
    QCOMPARE(listedUnderAll, all);
}

// Picked under "All files", a battery save is refused as File > Load refuses
// it from anywhere, and the dialog opens next on that file and that filter.
void TestQtDialogs::fileChosenUnderAllFilesIsRecognisedAsEver()
{
    if (systemFileDialog())
        QSKIP("Windows' own file dialog takes no file chosen from inside the program; the Windows end-to-end stage loads through it");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    fixture::ForeignFile battery;
    for (const fixture::ForeignFile &f : fixture::foreignFiles()) {
        if (f.name == QLatin1String("Game.srm"))
            battery = f;
    }
    QVERIFY(!battery.bytes.isEmpty());
    const QString path = fixture::writeFile(dir.path(), battery.name, battery.bytes);
    frmThalorim window;
    window.show();
    QAction *load = nullptr;
    for (QAction *action : window.findChildren<QAction *>()) {
        if (action->text() == QLatin1String("&Load"))
            load = action;
    }
    QVERIFY(load);

    QString message;
    whenModalShown([&](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        // Typed, as a user names it: selectFile() leaves the name box alone
        // while it has the focus, and the folder's list may not be read yet.
        auto *name = files ? files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name) {
            dialog->reject();
            return;
        }
        files->setDirectory(dir.path());
        files->selectNameFilter(kAllFilesFilter);
        name->setText(QFileInfo(path).fileName());
        whenModalShown([&message](QDialog *box) {
            // Still the file dialog where it took no file: closed, so the check fails and does not hang.
            if (auto *shown = qobject_cast<QMessageBox *>(box)) {
                message = shown->text();
                box->accept();
            } else {
                box->reject();
            }
        });
        dialog->accept();  // as the Open button does
    });
    load->trigger();

    QCOMPARE(message, QStringLiteral("Could not load \"%1\": %2.").arg(QDir::toNativeSeparators(path), battery.problem));
    QVERIFY(window.state().SaveStatePath.isEmpty());
    QVERIFY(window.findChild<QLineEdit *>(QStringLiteral("txtMoney"))->text().isEmpty());
    QVERIFY2(fixture::readFile(path) == battery.bytes, "the refused file changed");

    QStringList remembered;
    QString filter;
    whenModalShown([&](QDialog *dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
            remembered = files->selectedFiles();
            filter = files->selectedNameFilter();
            // Cancelled with nothing loaded: "Please load a file".
            whenModalShown([](QDialog *box) { box->accept(); });
        }
        dialog->reject();
    });
    load->trigger();
    QCOMPARE(remembered, QStringList{path});
    QCOMPARE(filter, kAllFilesFilter);
}

// Windows' own dialog on Windows, given the same filters, "Save states"
// chosen first. Elsewhere Qt's own, never a platform theme's: where no theme
// offers a dialog, as here, Qt's is shown either way, so what the dialog was
// told is checked too.
void TestQtDialogs::fileDialogIsThisSystemsChoice()
{
    QtDialogs dialogs(window_);
    bool shown = false;
    bool qtWidgets = false;
    bool qtsOwnAsked = false;
    QStringList filters;
    QString selected;
    whenModalShown([&](QDialog *dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
            shown = true;
            qtWidgets = files->findChild<QListView *>() || files->findChild<QLineEdit *>();
            qtsOwnAsked = files->testOption(QFileDialog::DontUseNativeDialog);
            filters = files->nameFilters();
            selected = files->selectedNameFilter();
        }
        dialog->reject();
    });

    QVERIFY(!dialogs.chooseFileToOpen());

    QVERIFY2(shown, "no file dialog was shown");
    QVERIFY2(qtWidgets != systemFileDialog(), systemFileDialog() ? "the file dialog is Qt's own" : "the file dialog is not Qt's own");
    QVERIFY2(qtsOwnAsked != systemFileDialog(), systemFileDialog() ? "the file dialog asks for Qt's own" : "the file dialog may be a platform theme's");
    QCOMPARE(filters, QStringList({kSaveStatesFilter, kAllFilesFilter}));
    QCOMPARE(selected, kSaveStatesFilter);
}

void TestQtDialogs::stateDialogOpensTheStateChosen_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("chosen");  // -1: cancelled

    QTest::newRow("Enter opens the first, selected from the start") << "Return" << 0;
    QTest::newRow("Down, then Enter") << "Down Return" << 1;
    QTest::newRow("OK") << "OK" << 0;
    QTest::newRow("a double click") << "double click the last" << 2;
    QTest::newRow("Escape") << "Escape" << -1;
    QTest::newRow("Cancel") << "Cancel" << -1;
}

// Asked by the window as it asks, answered as a user answers: the keys go to
// what has the focus, the clicks to the buttons and the list.
void TestQtDialogs::stateDialogOpensTheStateChosen()
{
    QFETCH(QString, answer);
    QFETCH(int, chosen);
    const QList<DialogSeam::StateRow> rows{{"Undo", "2026-08-12 18:32:06"},
                                           {"Quick slot 2", "2026-08-12 18:32:04"},
                                           {"Quick slot 1", "2026-08-12 18:32:02"}};
    QtDialogs dialogs(window_);
    Seen seen;
    QStringList listed;
    whenModalShown([&](QDialog *dialog) {
        seen.shown = true;
        seen.title = dialog->windowTitle();
        if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("lblChoose")))
            seen.text = label->text();
        auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("lstStates"));
        if (!list) {
            dialog->reject();
            return;
        }
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            listed << list->topLevelItem(i)->text(0) + QStringLiteral(" | ") + list->topLevelItem(i)->text(1)
                          + (list->topLevelItem(i)->isSelected() ? QStringLiteral(" (selected)") : QString());
        const auto button = [dialog](const char *name) { return dialog->findChild<QPushButton *>(QLatin1String(name)); };
        if (answer == QLatin1String("OK") || answer == QLatin1String("Cancel")) {
            if (QPushButton *b = button(answer == QLatin1String("OK") ? "cmdOK" : "cmdCancel"))
                QTest::mouseClick(b, Qt::LeftButton);
        } else if (answer.startsWith(QLatin1String("double click"))) {
            const QRect last = list->visualItemRect(list->topLevelItem(2));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, last.center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, last.center());
        } else {
            // What takes the keys once the dialog is active, whether or not the system made it so.
            seen.focused = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
            for (const QString &key : answer.split(QLatin1Char(' ')))
                QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog,
                                key == QLatin1String("Down") ? Qt::Key_Down : key == QLatin1String("Return") ? Qt::Key_Return : Qt::Key_Escape);
        }
        if (dialog->isVisible())
            dialog->reject();
    });

    const std::optional<int> result = dialogs.chooseState(QStringLiteral("Game.bsz"), rows);

    QVERIFY2(seen.shown, "no state dialog was shown");
    QCOMPARE(seen.title, QStringLiteral("Choose a Save State"));
    QCOMPARE(seen.text, QStringLiteral("Game.bsz holds several save states. Which one do you want to edit?"));
    QCOMPARE(listed, QStringList({"Undo | 2026-08-12 18:32:06 (selected)", "Quick slot 2 | 2026-08-12 18:32:04",
                                  "Quick slot 1 | 2026-08-12 18:32:02"}));
    if (!answer.contains(QLatin1String("OK")) && !answer.contains(QLatin1String("Cancel")) && !answer.contains(QLatin1String("click")))
        QCOMPARE(seen.focused, QStringLiteral("lstStates"));
    QCOMPARE(result.value_or(-1), chosen);
}

QTEST_MAIN(TestQtDialogs)
#include "test_qt_dialogs.moc"
