#pragma once
// A dialog seam for tests: records every box shown and answers from a script.

#include "ui/dialog_seam.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ScriptedDialogs final : public DialogSeam {
public:
    struct Shown {
        enum class Kind { Message, Question, FileOpen, StateChoice } kind;
        QString text;  // a state choice: the file's name
        QString title;
        Icon icon = Icon::None;
        QList<StateRow> states;  // a state choice's rows
    };

    void showMessage(const QString &text, const QString &title, Icon icon) override;
    bool askYesNo(const QString &text, const QString &title) override;
    std::optional<QString> chooseFileToOpen() override;
    std::optional<int> chooseState(const QString &fileName, const QList<StateRow> &states) override;

    // Answers given in order; a question, file dialog or state choice without
    // one is recorded in unexpected and answered No or Cancel.
    QList<bool> answers;
    QList<std::optional<QString>> files;  // nothing = Cancel
    QList<std::optional<int>> stateChoices;  // the row chosen; nothing = Cancel

    // Runs while a message box is "on screen", before the program goes on.
    std::function<void(const QString &text)> whileMessageShown;

    QList<Shown> shown;
    QStringList unexpected;

    // The texts of the message boxes (not questions or file dialogs) shown so far.
    QStringList messages() const;
    void clear();
};
