// Drives the real dialogs: a timer waits for the modal dialog, checks it and
// answers it as a person would. A guard closes anything left open, so a
// failure never hangs the suite.

#include "report/stagereport.h"
#include "ui/dialogs.h"
#include "ui/frmkvt2main.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace kvt;

namespace {

// Runs `act` on the next modal dialog to appear, from inside its event loop.
class ModalDriver
{
public:
    explicit ModalDriver(std::function<void(QWidget *)> act) : m_act(std::move(act))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || m_done)
                return;
            m_done = true;
            m_act(modal);
        });
        m_poll.start(10);
        m_guard.setSingleShot(true);
        QObject::connect(&m_guard, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                qWarning("a dialog was still open; closing it");
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        m_guard.start(5000);
    }

    bool done() const { return m_done; }

private:
    std::function<void(QWidget *)> m_act;
    QTimer m_poll;
    QTimer m_guard;
    bool m_done = false;
};

QString visibleText(QWidget *box)
{
    auto *message = qobject_cast<QMessageBox *>(box);
    return message ? message->text() : QString();
}

} // namespace

class TestRealDialogs : public QObject
{
    Q_OBJECT

private slots:
    void messageBoxIsPlainWithOk();
    void questionHasItsDefault_data();
    void questionHasItsDefault();
    void saveBoxesFitTheScreen_data();
    void saveBoxesFitTheScreen();
    void inputDialogReturnsTypedTextOrNothing_data();
    void inputDialogReturnsTypedTextOrNothing();
    void windowTakesNoInputWhileDialogIsOpen();
};

void TestRealDialogs::messageBoxIsPlainWithOk()
{
    QWidget parent;
    const Dialogs d = realDialogs(&parent);
    QString caption, text;
    int buttons = 0;
    bool hasIcon = true;
    Qt::TextFormat format = Qt::AutoText;
    ModalDriver driver([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        caption = box->windowTitle();
        text = visibleText(box);
        buttons = box->buttons().size();
        hasIcon = !box->iconPixmap().isNull();
        format = box->textFormat();
#ifndef Q_OS_WIN
        // As a person's keys would, to the box that has the keyboard.
        box->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box));
        QTest::keySequence(box, QKeySequence::Copy);
#endif
        QTest::keyClick(box, Qt::Key_Return);
    });
    QApplication::clipboard()->clear();
    d.showMessage(QString::fromUtf8("line one\r\n<b>line \u2068two\u2069</b>"));
    QVERIFY(driver.done());
    QCOMPARE(caption, QString("The KVT Name Zurazazivar"));
    QCOMPARE(text, QString::fromUtf8("line one\n<b>line \u2068two\u2069</b>"));
#ifndef Q_OS_WIN
    // Copied as plain text, without the marks that isolate the user's words.
    QCOMPARE(QApplication::clipboard()->text(), QString("line one\n<b>line two</b>"));
#endif
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(buttons, 1);
    QVERIFY(!hasIcon);
}

void TestRealDialogs::questionHasItsDefault_data()
{
    QTest::addColumn<bool>("yesIsDefault");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");
    for (const bool yesIsDefault : {true, false}) {
        const char *which = yesIsDefault ? "Yes by default" : "No by default";
        QTest::addRow("%s: Enter answers the default", which) << yesIsDefault << "enter" << yesIsDefault;
        QTest::addRow("%s: No button", which) << yesIsDefault << "no" << false;
        QTest::addRow("%s: Escape is not Yes", which) << yesIsDefault << "escape" << false;
        QTest::addRow("%s: closing is not Yes", which) << yesIsDefault << "close" << false;
    }
}

void TestRealDialogs::questionHasItsDefault()
{
    QFETCH(bool, yesIsDefault);
    QFETCH(QString, how);
    QFETCH(bool, answer);

    QWidget parent;
    const Dialogs d = realDialogs(&parent);
    QString caption;
    QStringList buttonTexts;
    ModalDriver driver([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        caption = box->windowTitle();
        for (QAbstractButton *b : box->buttons())
            buttonTexts << b->text();
        QCOMPARE(box->defaultButton(), box->button(yesIsDefault ? QMessageBox::Yes : QMessageBox::No));
        if (how == "enter")
            QTest::keyClick(box, Qt::Key_Return);
        else if (how == "no")
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
    });
    QCOMPARE(d.askYesNo("Are you sure you want to flush the system?", yesIsDefault), answer);
    QCOMPARE(caption, QString("The KVT Name Zurazazivar"));
    QCOMPARE(buttonTexts.size(), 2);
}

void TestRealDialogs::saveBoxesFitTheScreen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("question");

    // The longest name the input takes, in a deep folder.
    const Text name = reportFileName(Text(32767, U'x'));
    const QString folder = "/" + QString("deep/").repeated(800) + "folder";
    QTest::newRow("notice") << saveNotice(name, folder, false) << false;
    QTest::newRow("question") << replaceQuestion(name, folder) << true;
    QTest::newRow("failure") << saveFailureText(name, folder, "the name is too long for a file name") << false;
}

void TestRealDialogs::saveBoxesFitTheScreen()
{
    QFETCH(QString, text);
    QFETCH(bool, question);

    QWidget parent;
    const Dialogs d = realDialogs(&parent);
    QRect box, screen;
    QList<QRect> buttons;
    ModalDriver driver([&](QWidget *w) {
        box = w->frameGeometry();
        screen = w->screen()->availableGeometry();
        for (QAbstractButton *b : static_cast<QMessageBox *>(w)->buttons())
            buttons << QRect(b->mapTo(w, QPoint(0, 0)), b->size());
        QTest::keyClick(w, Qt::Key_Escape);
    });
    if (question)
        d.askYesNo(text, false);
    else
        d.showMessage(text);
    QVERIFY(driver.done());
    QVERIFY2(screen.contains(box), qPrintable(QStringLiteral("box %1x%2 on a %3x%4 screen")
                                                  .arg(box.width())
                                                  .arg(box.height())
                                                  .arg(screen.width())
                                                  .arg(screen.height())));
    QVERIFY(!buttons.isEmpty());
    for (const QRect &b : buttons)
        QVERIFY(QRect(QPoint(0, 0), box.size()).contains(b));
}

void TestRealDialogs::inputDialogReturnsTypedTextOrNothing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Enter confirms") << " Mar ble "
                                    << "enter"
                                    << " Mar ble ";
    QTest::newRow("OK on empty field") << ""
                                       << "enter"
                                       << "";
    QTest::newRow("Cancel gives nothing") << "Marble"
                                          << "cancel"
                                          << "";
    QTest::newRow("Escape gives nothing") << "Marble"
                                          << "escape"
                                          << "";
}

void TestRealDialogs::inputDialogReturnsTypedTextOrNothing()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(QString, expected);

    QWidget parent;
    const Dialogs d = realDialogs(&parent);
    QString caption, prompt, startText;
    bool helpButton = true;
    ModalDriver driver([&](QWidget *w) {
        auto *dialog = qobject_cast<QInputDialog *>(w);
        QVERIFY(dialog);
        caption = dialog->windowTitle();
        prompt = dialog->labelText();
        helpButton = dialog->windowFlags() & Qt::WindowContextHelpButtonHint;
        auto *edit = dialog->findChild<QLineEdit *>();
        startText = edit->text();
        QTest::keyClicks(edit, typed);
        if (how == "enter") {
            QTest::keyClick(edit, Qt::Key_Return);
        } else if (how == "cancel") {
            auto *box = dialog->findChild<QDialogButtonBox *>();
            QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        } else {
            QTest::keyClick(edit, Qt::Key_Escape);
        }
    });
    QCOMPARE(d.askText("Enter a name/word."), expected);
    QCOMPARE(caption, QString("The KVT Name Zurazazivar"));
    QCOMPARE(prompt, QString("Enter a name/word."));
    QCOMPARE(startText, QString());
    QVERIFY(!helpButton);
}

void TestRealDialogs::windowTakesNoInputWhileDialogIsOpen()
{
    frmKVT2Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *suffix = window.findChild<QPushButton *>("cmdPhase3");
    bool dialogStillOpen = false;
    ModalDriver driver([&](QWidget *w) {
        auto *dialog = qobject_cast<QInputDialog *>(w);
        QVERIFY(dialog);
        // A click and a shortcut aimed at the main window while the input
        // dialog is open, sent the way the window system delivers them.
        const QPoint onSuffix = suffix->mapTo(&window, suffix->rect().center());
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onSuffix);
        QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
        dialogStillOpen = QApplication::activeModalWidget() == dialog;
        QTest::keyClicks(dialog->findChild<QLineEdit *>(), "Marble");
        dialog->accept();
    });
    QTest::mouseClick(window.findChild<QPushButton *>("cmdEnterName"), Qt::LeftButton);
    QVERIFY(driver.done());
    QVERIFY(dialogStillOpen);
    QCOMPARE(QString::fromStdU32String(window.record().baseString), QString("Marble"));
    QVERIFY(window.record().phase3Name.empty());

    // The same click once the dialog is closed does reach the button.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, suffix->mapTo(&window, suffix->rect().center()));
    QVERIFY(!window.record().phase3Name.empty());
}

QTEST_MAIN(TestRealDialogs)
#include "tst_realdialogs.moc"
