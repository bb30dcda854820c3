#pragma once

#include "ui/dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Stands in for the real dialogs: records what the window asked and answers
// from queues the test fills. An empty queue answers No and the empty text.
struct ScriptedDialogs
{
    struct Call
    {
        QString kind; // "message", "question" or "input"
        QString text;
        bool yesIsDefault = false; // for a question
    };

    QList<Call> calls;
    QList<bool> answers;
    QStringList entries;
    // Runs inside showMessage, while the "box" is open.
    std::function<void(const QString &)> whileMessageOpen;

    kvt::Dialogs dialogs()
    {
        kvt::Dialogs d;
        d.showMessage = [this](const QString &text) {
            calls.append({QStringLiteral("message"), text});
            if (whileMessageOpen)
                whileMessageOpen(text);
        };
        d.askYesNo = [this](const QString &text, bool yesIsDefault) {
            calls.append({QStringLiteral("question"), text, yesIsDefault});
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        d.askText = [this](const QString &prompt) {
            calls.append({QStringLiteral("input"), prompt});
            return entries.isEmpty() ? QString() : entries.takeFirst();
        };
        return d;
    }

    QStringList kinds() const
    {
        QStringList out;
        for (const Call &c : calls)
            out << c.kind;
        return out;
    }
};
