#include "ui/dialogs.h"

#include "kvtconfig.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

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
