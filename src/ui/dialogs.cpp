#include "ui/dialogs.h"

#include "kvtconfig.h"

#include "ui/messagebox.h"

#include <QFontDatabase>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace kvt {

namespace {

void prepare(QDialog &dialog)
{
    dialog.setWindowTitle(applicationTitle());
    dialog.setWindowModality(Qt::ApplicationModal);
}

// A window manager shortens a caption that does not fit beside its icon and
// buttons, and a name longer than the field scrolls out of view: the input
// dialog is made wide enough for both.
void makeRoomForCaptionAndName(QInputDialog &dialog)
{
    auto *field = dialog.findChild<QLineEdit *>();
    if (!field)
        return;
    QFont captionFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    captionFont.setBold(true);
    // An icon, up to three buttons and the margins beside the caption.
    const int bar = dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &dialog);
    const int forCaption = QFontMetrics(captionFont).horizontalAdvance(dialog.windowTitle()) + 4 * bar;
    // A typical name, first name and surname, with room to spare.
    const int forName = field->fontMetrics().averageCharWidth() * 32;
    // The dialog's layout keeps it as wide as its field needs.
    const int margins = dialog.style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &dialog) +
                        dialog.style()->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &dialog);
    const QScreen *screen = dialog.parentWidget() ? dialog.parentWidget()->screen() : dialog.screen();
    const int most = screen->availableGeometry().width() - margins;
    field->setMinimumWidth(qMin(qMax(forName, forCaption - margins), most));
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
        makeRoomForCaptionAndName(dialog);
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        return dialog.textValue();
    };
    return d;
}

} // namespace kvt
