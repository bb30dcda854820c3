#include "ui/dialogs.h"

#include "kvtconfig.h"

#include "ui/messagebox.h"

#include <QInputDialog>
#include <QPushButton>

namespace kvt {

namespace {

void prepare(QDialog &dialog)
{
    dialog.setWindowTitle(applicationTitle());
    dialog.setWindowModality(Qt::ApplicationModal);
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
        MessageBox box(text, parent);
        prepare(box);
        box.setDefaultButton(box.addButton(QDialogButtonBox::Ok));
        box.exec();
    };
    d.askYesNo = [parent](const QString &text, bool yesIsDefault) {
        MessageBox box(text, parent);
        prepare(box);
        QPushButton *yes = box.addButton(QDialogButtonBox::Yes);
        QPushButton *no = box.addButton(QDialogButtonBox::No);
        box.setDefaultButton(yesIsDefault ? yes : no);
        box.exec();
        // Only an explicit Yes counts: closing the box is never a Yes.
        return box.clickedButton() == yes;
    };
    d.askText = [parent](const QString &prompt) {
        QInputDialog dialog(parent,
                            Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        prepare(dialog);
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
