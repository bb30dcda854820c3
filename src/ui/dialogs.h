#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kvt {

// The three kinds of modal dialog the window uses. The real ones are built
// by realDialogs(); tests hand the window scripted ones instead.
struct Dialogs
{
    // A text with an OK button.
    std::function<void(const QString &text)> showMessage;
    // A Yes/No question, with Yes or No as the default button; true only
    // for an explicit Yes.
    std::function<bool(const QString &text, bool yesIsDefault)> askYesNo;
    // A one-line input; the typed text, or the empty text when cancelled.
    std::function<QString(const QString &prompt)> askText;
};

// The caption of the main window and of every dialog.
QString applicationTitle();

// Dialogs parented to `parent`: modal, captioned with the application title,
// plain text only, no icon.
Dialogs realDialogs(QWidget *parent);

} // namespace kvt
