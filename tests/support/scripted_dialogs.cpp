/*
 * Records every dialog call in shown and answers questions, file dialogs and state choices from
 * queues that the test fills beforehand. Each queue is used up from the front, so answers must
 * stand in the order the program asks. A call that finds its queue empty returns the refusing
 * answer and leaves a note in unexpected, so the program runs on and the test can fail afterwards.
 */
#include "tests/support/scripted_dialogs.h"

void ScriptedDialogs::showMessage(const QString &text, const QString &title, Icon icon)
{
    // Recorded before the callback runs, so a callback that reads messages() already finds this
    // text.
    shown.append({Shown::Kind::Message, text, title, icon, {}});
    if (whileMessageShown)
        whileMessageShown(text);
}

bool ScriptedDialogs::askYesNo(const QString &text, const QString &title)
{
    shown.append({Shown::Kind::Question, text, title, Icon::None, {}});
    if (answers.isEmpty()) {
        unexpected.append(QStringLiteral("unanswered question: ") + text);
        return false;
    }
    return answers.takeFirst();
}

std::optional<QString> ScriptedDialogs::chooseFileToOpen()
{
    shown.append({Shown::Kind::FileOpen, {}, {}, Icon::None, {}});
    if (files.isEmpty()) {
        unexpected.append(QStringLiteral("unanswered file dialog"));
        return std::nullopt;
    }
    return files.takeFirst();
}

std::optional<int> ScriptedDialogs::chooseState(const QString &fileName, const QList<StateRow> &states)
{
    shown.append({Shown::Kind::StateChoice, fileName, {}, Icon::None, states});
    if (stateChoices.isEmpty()) {
        unexpected.append(QStringLiteral("unanswered state choice for ") + fileName);
        return std::nullopt;
    }
    return stateChoices.takeFirst();
}

QStringList ScriptedDialogs::messages() const
{
    QStringList texts;
    for (const Shown &s : shown) {
        if (s.kind == Shown::Kind::Message)
            texts.append(s.text);
    }
    return texts;
}

void ScriptedDialogs::clear()
{
    answers.clear();
    files.clear();
    stateChoices.clear();
    shown.clear();
    unexpected.clear();
}
