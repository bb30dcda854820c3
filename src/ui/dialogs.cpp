#include "ui/dialogs.h"

#include "kvtconfig.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

namespace kvt {

namespace {

// Texts keep CR LF between lines; a label wants a bare line feed.
QString forDisplay(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

void prepareBox(QMessageBox &box, const QString &text)
{
    box.setWindowTitle(applicationTitle());
    box.setIcon(QMessageBox::NoIcon);
    box.setTextFormat(Qt::PlainText);
    box.setText(forDisplay(text));
    box.setWindowModality(Qt::ApplicationModal);
#ifndef Q_OS_WIN
    // Ctrl+C copies a box's text, as it does on Windows, so that a folder
    // that a notice names can be pasted elsewhere. The marks that set the
    // user's text apart are left out: they would only spoil a pasted path.
    auto *copy = new QShortcut(QKeySequence::Copy, &box);
    QObject::connect(copy, &QShortcut::activated, &box, [&box] {
        QString plain = box.text();
        plain.remove(QChar(0x2068)).remove(QChar(0x2069));
        QGuiApplication::clipboard()->setText(plain);
    });
#endif
}

} // namespace

QString applicationTitle()
{
    return QStringLiteral(KVT_TITLE);
}

Dialogs realDialogs(QWidget *parent)
{
    Dialogs d;
    d.showMessage = [parent](const QString &text) {
        QMessageBox box(parent);
        prepareBox(box, text);
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
    };
    d.askYesNo = [parent](const QString &text, bool yesIsDefault) {
        QMessageBox box(parent);
        prepareBox(box, text);
        QPushButton *yes = box.addButton(QMessageBox::Yes);
        QPushButton *no = box.addButton(QMessageBox::No);
        box.setDefaultButton(yesIsDefault ? yes : no);
        box.exec();
        // Only an explicit Yes counts: closing the box is never a Yes.
        return box.clickedButton() == yes;
    };
    d.askText = [parent](const QString &prompt) {
        QInputDialog dialog(parent,
                            Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        dialog.setWindowTitle(applicationTitle());
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setLabelText(prompt);
        dialog.setTextValue(QString());
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        return dialog.textValue();
    };
    return d;
}

} // namespace kvt
