// Drives the real dialogs: a timer waits for the modal dialog, checks it and
// answers it as a person would. A guard closes anything left open, so a
// failure never hangs the suite.

#include "report/stagereport.h"
#include "ui/dialogs.h"
#include "ui/frmkvt2main.h"
#include "ui/infotexts.h"
#include "ui/messagebox.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontDatabase>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace kvt;

namespace {

// Runs `act` on the next modal dialog to appear, from inside its event loop.
class ModalDriver
{
public:
    // Polls every 10 ms for the application's active modal widget and hands the first one found to
    // `act`. Build the driver before the call that opens the dialog: that call runs the dialog's
    // own event loop, and that loop is what fires both timers while the test waits inside it. A
    // second guard timer, started at the same moment, closes whatever modal is still open 5
    // seconds after construction, so the blocking call returns even if `act` never ran or never
    // answered.
    explicit ModalDriver(std::function<void(QWidget *)> act) : m_act(std::move(act))
    {
        // The poll timer is never stopped, so ticks keep arriving after `act` has run; the checks
        // below turn each of them into a no-op.
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || m_done)
                return;
            // Set before `act` runs because `act` itself may spin the event loop (qWaitFor, key
            // clicks). A poll tick that arrives during that spin then sees m_done and does not
            // start `act` a second time on the same dialog.
            m_done = true;
            m_act(modal);
        });
        m_poll.start(10);
        m_guard.setSingleShot(true);
        // Rejecting a QDialog makes its exec return as Escape or Cancel would, so the blocking
        // call in the test comes back with its "no" or empty answer. Any other modal widget can
        // only be closed.
        QObject::connect(&m_guard, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                qWarning("a dialog was still open; closing it");
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        // The 5 seconds count from construction, not from when the dialog appears, so the time
        // before the dialog opens and the time `act` takes both use up the same budget.
        m_guard.start(5000);
    }

    // True once `act` has started. The tests check it after the blocking call returns, to prove
    // that a modal dialog actually appeared and was handled.
    bool done() const { return m_done; }

private:
    // Called at most once, with the modal widget that was active at that poll tick.
    std::function<void(QWidget *)> m_act;
    // Members rather than locals, so both timers stop when the driver goes out of scope at the end
    // of the test function.
    QTimer m_poll;
    QTimer m_guard;
    bool m_done = false;
};

// The marks that open and close a user's part of a text; plain() below strips them.
const QChar Fsi(0x2068);
const QChar Pdi(0x2069);

// Looks up the first QDialogButtonBox under `box` and returns its button of the given standard
// kind.
QAbstractButton *button(QWidget *box, QDialogButtonBox::StandardButton which)
{
    return box->findChild<QDialogButtonBox *>()->button(which);
}

// The application's font for as long as it lives.
class AppFont
{
public:
    // A size of zero or less keeps the current font but still sets it; the data rows use 0 to mean
    // the default font. The destructor puts back the font that was current at construction, so
    // each row starts from the suite's own font.
    explicit AppFont(qreal points) : m_old(QApplication::font())
    {
        QFont font = m_old;
        if (points > 0)
            font.setPointSizeF(points);
        QApplication::setFont(font);
    }
    ~AppFont() { QApplication::setFont(m_old); }
    // Not copyable, so the old font is restored only once.
    AppFont(const AppFont &) = delete;
    AppFont &operator=(const AppFont &) = delete;

private:
    QFont m_old;
};

// What an open box shows and how it sits on its screen.
struct BoxView
{
    // The frame geometry, which includes the window system's frame; it is checked against the
    // screen.
    QRect box;
    QSize size; // without the frame
    // The available geometry, i.e. the screen without the areas the desktop reserves.
    QRect screen;
    // The box's height were it as wide as a message box makes it.
    int heightAtMessageBoxWidth = 0;
    QList<QRect> buttons; // in the box
    QString shown;
    QString copied;
    // True when the label, at its present size, can be scrolled into view in full and is not
    // shorter than its text needs at its width.
    bool wholeTextReachable = false;
    // Needs both a visible vertical bar and a range above zero; a visible bar with nothing to
    // scroll does not count.
    bool scrolls = false;

    // Reads the box while it is open, from inside a ModalDriver action, into plain values that the
    // test compares after the dialog has closed.
    static BoxView of(QWidget *w)
    {
        BoxView v;
        v.box = w->frameGeometry();
        v.size = w->size();
        v.screen = w->screen()->availableGeometry();
        // Only visible buttons are kept. Their rectangles are relative to the box's client area,
        // not to the screen.
        for (QAbstractButton *b : w->findChild<QDialogButtonBox *>()->buttons()) {
            if (b->isVisible())
                v.buttons << QRect(b->mapTo(w, QPoint(0, 0)), b->size());
        }
        auto *box = qobject_cast<MessageBox *>(w);
        v.shown = box->findChild<QLabel *>()->text();
        v.copied = box->copiedText();
        const auto *scroll = w->findChild<QScrollArea *>();
        const QWidget *label = scroll->widget();
        const QScrollBar *down = scroll->verticalScrollBar();
        const QScrollBar *across = scroll->horizontalScrollBar();
        // Only the vertical bar decides this; horizontal scrolling is covered by
        // wholeTextReachable instead.
        v.scrolls = down->isVisible() && down->maximum() > 0;
        // The width the box spends outside the text, not counting the vertical bar. For example, a
        // box 600 wide with a 560 viewport and a visible 16-pixel bar gives 24.
        const int besideText = w->width() - scroll->viewport()->width() - (down->isVisible() ? down->width() : 0);
        const int aroundText = w->height() - scroll->viewport()->height();
        // The message-box width is half the screen, capped at 500: a 1920-wide screen gives 500
        // and an 800-wide one gives 400. The label is laid out at that width minus besideText, and
        // the height around the text is added back.
        v.heightAtMessageBoxWidth = aroundText + label->heightForWidth(qMin(v.screen.width() / 2, 500) - besideText);
        // The viewport plus the scroll range in each direction must cover the label, and the third
        // condition ensures that no line is cut off by giving the label less height than its
        // wrapped text needs.
        v.wholeTextReachable = label->height() <= scroll->viewport()->height() + down->maximum() &&
                               label->width() <= scroll->viewport()->width() + across->maximum() &&
                               label->height() >= label->heightForWidth(label->width());
        return v;
    }

    QString describe() const
    {
        // For example "box 520x300, scrolling on a 1920x1040 screen"; it is used as the failure
        // message in the checks.
        return QStringLiteral("box %1x%2%3 on a %4x%5 screen")
            .arg(box.width())
            .arg(box.height())
            .arg(scrolls ? QStringLiteral(", scrolling") : QString())
            .arg(screen.width())
            .arg(screen.height());
    }
};

// Gives `box` the keyboard, as a click into it would, once it is on screen.
// (A box counts as active while its owner is, so the application's active
// window is what is waited for.)
bool takesTheKeyboard(QWidget *box)
{
    // Exposure is awaited first, before the window is asked to activate.
    if (!QTest::qWaitForWindowExposed(box))
        return false;
    box->activateWindow();
    // Returns false if the box never becomes the active window within qWaitFor's timeout, and the
    // callers verify that result.
    return QTest::qWaitFor([box] { return QApplication::activeWindow() == box; });
}

// Shows `owner` as the program shows its window before any box, so that a
// box knows the frame that the window system adds.
bool shownAsOwner(QWidget &owner)
{
    // The size is arbitrary; what matters is that the owner is shown and framed before any box
    // opens.
    owner.resize(200, 100);
    owner.show();
    // Active before the box opens, so that its activation cannot come late
    // and take the keyboard from the box.
    QApplication::setActiveWindow(&owner);
    // Returns whether the owner became active; the callers verify this before opening a box.
    return QTest::qWaitForWindowActive(&owner);
}

// The text without the marks and the break chances a box adds.
QString plain(QString text)
{
    return text.remove(Fsi).remove(Pdi).remove(QChar(0x200B)).replace("\r\n", "\n");
}

} // namespace

// Each slot opens a dialog through realDialogs on a parent widget and answers it with a
// ModalDriver. Everything read inside the driver is stored and compared only after the blocking
// call returns.
class TestRealDialogs : public QObject
{
    Q_OBJECT

private slots:
    void messageBoxIsPlainWithOk();
    void questionHasItsDefault_data();
    void questionHasItsDefault();
    void boxesFitTheScreenAtAnyFontSize_data();
    void boxesFitTheScreenAtAnyFontSize();
    void tallTextMakesTheBoxWiderBeforeItScrolls();
    void textThatScrollsTakesTheFocusAndKeys();
    void boxesLookAsMessageBoxesAtTheDefaultFont_data();
    void boxesLookAsMessageBoxesAtTheDefaultFont();
    void noticeShowsTheFolderWholeWhileTheBoxFits_data();
    void noticeShowsTheFolderWholeWhileTheBoxFits();
    void inputDialogReturnsTypedTextOrNothing_data();
    void inputDialogReturnsTypedTextOrNothing();
    void inputDialogIsWideEnoughForItsCaptionAndAName();
    void windowTakesNoInputWhileDialogIsOpen();
};

void TestRealDialogs::messageBoxIsPlainWithOk()
{
    QWidget parent;
    const Dialogs d = realDialogs(&parent);
    QString caption, text;
    int buttons = 0;
    Qt::TextFormat format = Qt::AutoText;
    ModalDriver driver([&](QWidget *w) {
        auto *box = qobject_cast<MessageBox *>(w);
        QVERIFY(box);
        caption = box->windowTitle();
        text = box->text();
        buttons = box->findChild<QDialogButtonBox *>()->buttons().size();
        format = box->findChild<QLabel *>()->textFormat();
        // As a person's keys would, to the box that has the keyboard.
        QVERIFY(takesTheKeyboard(box));
        QTest::keySequence(box, QKeySequence::Copy);
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Cleared so that an earlier clipboard text cannot pass the comparison below.
    QApplication::clipboard()->clear();
    // The CRLF and the tags check two things: text() gives back LF, and the tags stay literal
    // because the label shows plain text.
    d.showMessage(QString::fromUtf8("line one\r\n<b>line \u2068two\u2069</b>"));
    QVERIFY(driver.done());
    QCOMPARE(caption, QString("The KVT Name Zurazazivar"));
    QCOMPARE(text, QString::fromUtf8("line one\n<b>line \u2068two\u2069</b>"));
    // Copied as plain text, without the marks that isolate the user's words,
    // on every platform.
    QCOMPARE(QApplication::clipboard()->text(), QString("line one\n<b>line two</b>"));
    QCOMPARE(format, Qt::PlainText);
    // One button only, the OK.
    QCOMPARE(buttons, 1);
}

void TestRealDialogs::questionHasItsDefault_data()
{
    QTest::addColumn<bool>("yesIsDefault");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");
    // Every way of answering runs once with each default. Only Enter depends on the default; Y and
    // Alt+Y always give Yes, and N, No, Escape and closing always give No.
    for (const bool yesIsDefault : {true, false}) {
        const char *which = yesIsDefault ? "Yes by default" : "No by default";
        QTest::addRow("%s: Enter answers the default", which) << yesIsDefault << "enter" << yesIsDefault;
        QTest::addRow("%s: No button", which) << yesIsDefault << "no" << false;
        QTest::addRow("%s: Escape is not Yes", which) << yesIsDefault << "escape" << false;
        QTest::addRow("%s: Y answers Yes", which) << yesIsDefault << "y" << true;
        QTest::addRow("%s: N answers No", which) << yesIsDefault << "n" << false;
        QTest::addRow("%s: Alt+Y answers Yes", which) << yesIsDefault << "alt+y" << true;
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
        auto *box = qobject_cast<MessageBox *>(w);
        QVERIFY(box);
        caption = box->windowTitle();
        for (QAbstractButton *b : box->findChild<QDialogButtonBox *>()->buttons())
            buttonTexts << b->text();
        // Cast to QPushButton because only push buttons carry the default flag.
        auto *yes = qobject_cast<QPushButton *>(button(box, QDialogButtonBox::Yes));
        auto *no = qobject_cast<QPushButton *>(button(box, QDialogButtonBox::No));
        QCOMPARE(yes->isDefault(), yesIsDefault);
        QCOMPARE(no->isDefault(), !yesIsDefault);
        if (how == "enter")
            QTest::keyClick(box, Qt::Key_Return);
        else if (how == "y" || how == "n" || how == "alt+y") {
            // As a person's keys would, to the button that has the focus.
            QVERIFY(takesTheKeyboard(box));
            // The `how` values "n", "y" and "alt+y" map to the N or Y key, with Alt only for
            // "alt+y".
            QTest::keyClick(QApplication::focusWidget(), how.endsWith('n') ? Qt::Key_N : Qt::Key_Y,
                            how.startsWith("alt") ? Qt::AltModifier : Qt::NoModifier);
        } else if (how == "no")
            QTest::mouseClick(no, Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
    });
    // Blocks in the box's event loop until the driver answers it; the result is the bool for Yes.
    QCOMPARE(d.askYesNo("Are you sure you want to flush the system?", yesIsDefault), answer);
    QCOMPARE(caption, QString("The KVT Name Zurazazivar"));
    QCOMPARE(buttonTexts.size(), 2);
}

void TestRealDialogs::boxesFitTheScreenAtAnyFontSize_data()
{
    QTest::addColumn<qreal>("points");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("question");

    // The longest name the input takes, in a deep folder.
    const Text name = reportFileName(Text(32767, U'x'));
    // The folder is "/", then 800 segments of "deep/", then "folder": 1 + 4000 + 6 = 4007
    // characters.
    const QString folder = "/" + QString("deep/").repeated(800) + "folder";
    // clang-format off
    for (const qreal points : {0.0, 20.0, 40.0}) {
        // The row name, e.g. "default font" or "20 points".
        const QByteArray font = points > 0 ? QByteArray::number(points) + " points" : "default font";
        QTest::addRow("%s: instructions", font.constData()) << points << instructionsText() << false;
        QTest::addRow("%s: about", font.constData()) << points << aboutText() << false;
        QTest::addRow("%s: flush question", font.constData()) << points << "Are you sure you want to flush the system?" << true;
        QTest::addRow("%s: notice", font.constData()) << points << saveNotice(name, folder, false) << false;
        QTest::addRow("%s: replace question", font.constData()) << points << replaceQuestion(name, folder) << true;
        QTest::addRow("%s: failure", font.constData()) << points << saveFailureText(name, folder, "the name is too long for a file name") << false;
    }
    // clang-format on
}

void TestRealDialogs::boxesFitTheScreenAtAnyFontSize()
{
    QFETCH(qreal, points);
    QFETCH(QString, text);
    QFETCH(bool, question);

    // Declared before the widgets, so the font is already set when they are built and is restored
    // only after they are destroyed.
    const AppFont font(points);
    QWidget parent;
    QVERIFY(shownAsOwner(parent));
    const Dialogs d = realDialogs(&parent);
    BoxView view;
    ModalDriver driver([&](QWidget *w) {
        view = BoxView::of(w);
        // Escape closes both kinds of box; a question answered this way gives No.
        QTest::keyClick(w, Qt::Key_Escape);
    });
    if (question)
        d.askYesNo(text, false);
    else
        d.showMessage(text);
    QVERIFY(driver.done());
    // The whole framed box must lie within the available screen.
    QVERIFY2(view.screen.contains(view.box), qPrintable(view.describe()));
    QCOMPARE(view.buttons.size(), question ? 2 : 1);
    for (const QRect &b : view.buttons)
        QVERIFY2(QRect(QPoint(0, 0), view.box.size()).contains(b), qPrintable(view.describe()));
    QVERIFY2(view.wholeTextReachable, qPrintable(view.describe()));
    // The copy is the full text, even when the box shows a shortened one.
    QCOMPARE(view.copied, plain(text));
}

// Over a range of font sizes the Instructions box first keeps a message
// box's width, then grows wider, then scrolls at the screen's width.
void TestRealDialogs::tallTextMakesTheBoxWiderBeforeItScrolls()
{
    // Both must happen somewhere across the sizes: a box that widened without scrolling, and a box
    // that scrolls.
    bool sawWider = false;
    bool sawScrolling = false;
    for (const qreal points : {10.0, 14.0, 22.0, 30.0, 60.0}) {
        const AppFont font(points);
        QWidget parent;
        QVERIFY(shownAsOwner(parent));
        BoxView view;
        ModalDriver driver([&](QWidget *w) {
            view = BoxView::of(w);
            QTest::keyClick(w, Qt::Key_Escape);
        });
        realDialogs(&parent).showMessage(instructionsText());
        QVERIFY(driver.done());
        const QString where = QStringLiteral("%1 points: %2").arg(points).arg(view.describe());
        // A message box wraps a long text at half the screen, at most 500 pixels.
        const bool wider = view.size.width() > qMin(view.screen.width() / 2, 500);
        // Widening must have been needed: at the message-box width the box would be taller than it
        // is now.
        if (wider) {
            QVERIFY2(view.heightAtMessageBoxWidth > view.size.height(), qPrintable(where));
            // A size where the box is wider but also scrolls does not count as the widening stage.
            sawWider = sawWider || !view.scrolls;
        }
        if (view.scrolls) {
            // A scrolling box must be more than 90% of the screen's width; on a 1920-wide screen
            // that means wider than 1728.
            QVERIFY2(view.box.width() * 10 > view.screen.width() * 9, qPrintable(where));
            sawScrolling = true;
        }
    }
    QVERIFY(sawWider);
    QVERIFY(sawScrolling);
}

// A text too tall for the screen is reached with Tab: it shows that it has
// the focus, screen readers read it, and Home and End scroll it.
void TestRealDialogs::textThatScrollsTakesTheFocusAndKeys()
{
    const AppFont font(60);
    QWidget parent;
    QVERIFY(shownAsOwner(parent));
    QString name;
    QImage before, focused;
    QList<int> positions;
    bool scrolls = false;
    ModalDriver driver([&](QWidget *w) {
        auto *scroll = w->findChild<QScrollArea *>();
        QScrollBar *bar = scroll->verticalScrollBar();
        scrolls = bar->maximum() > 0;
        QVERIFY(takesTheKeyboard(w));
        // The scroll area's image before and after Tab; any difference means a focus sign was
        // drawn.
        before = scroll->grab().toImage();
        // Tab goes from the widget that has the focus, the way a person's key would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QTest::qWaitFor([scroll] { return scroll->hasFocus(); }));
        focused = scroll->grab().toImage();
        name = QAccessible::queryAccessibleInterface(scroll)->text(QAccessible::Name);
        const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_End, Qt::NoModifier},
                                                                  {Qt::Key_Home, Qt::NoModifier},
                                                                  {Qt::Key_End, Qt::ControlModifier},
                                                                  {Qt::Key_Home, Qt::ControlModifier}};
        for (const auto &[key, modifiers] : keys) {
            QTest::keyClick(scroll, key, modifiers);
            // Records 1 at the bottom, 0 at the top and -1 for anywhere in between.
            positions << (bar->value() == bar->maximum() ? 1 : bar->value() == bar->minimum() ? 0 : -1);
        }
        QTest::keyClick(w, Qt::Key_Escape);
    });
    realDialogs(&parent).showMessage(instructionsText());
    QVERIFY(driver.done());
    QVERIFY(scrolls);
    QVERIFY2(before != focused, "the text shows no sign of having the focus");
    QCOMPARE(name, plain(instructionsText()));
    // At the bottom, the top, the bottom and the top.
    QCOMPARE(positions, (QList<int>{1, 0, 1, 0}));
}

void TestRealDialogs::boxesLookAsMessageBoxesAtTheDefaultFont_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("question");
    QTest::newRow("instructions") << instructionsText() << false;
    QTest::newRow("about") << aboutText() << false;
    QTest::newRow("flush question") << "Are you sure you want to flush the system?" << true;
    QTest::newRow("notice") << saveNotice(U"Marble.txt", "/home/ann", false) << false;
}

// As a message box of the toolkit lays out the same text on the same screen.
void TestRealDialogs::boxesLookAsMessageBoxesAtTheDefaultFont()
{
    QFETCH(QString, text);
    QFETCH(bool, question);

    QWidget parent;
    // A toolkit message box set up like the program's: same title, no icon, plain text, the same
    // buttons. Its size, once shown, is what the program's box must match.
    QMessageBox model(&parent);
    model.setWindowTitle(applicationTitle());
    model.setIcon(QMessageBox::NoIcon);
    model.setTextFormat(Qt::PlainText);
    // Given the plain text, because the comparison box has no user's parts.
    model.setText(plain(text));
    model.setStandardButtons(question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    model.show();
    QVERIFY(QTest::qWaitForWindowExposed(&model));
    const QSize expected = model.size();
    model.hide();

    const Dialogs d = realDialogs(&parent);
    QSize size;
    ModalDriver driver([&](QWidget *w) {
        size = w->size();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    if (question)
        d.askYesNo(text, false);
    else
        d.showMessage(text);
    QVERIFY(driver.done());
    // The size without the frame, on both sides.
    QCOMPARE(size, expected);
}

void TestRealDialogs::noticeShowsTheFolderWholeWhileTheBoxFits_data()
{
    QTest::addColumn<qreal>("points");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("whole");

    const QString longFolder =
        "/home/ann/Documents/Clients/Client-Northwind-Traders-International/Annual-and-Quarterly-Reports/2026";
    // A single folder name of 255 characters, 265 characters with its parents, too long for one
    // line of the box.
    const QString oneLongName = "/home/ann/" + QString(255, u'n');
    // The folder is "/", then 1000 segments of "folder-deep-down/" at 17 characters each, then
    // "end": 17004 characters.
    const QString tooLong = "/" + QString("folder-deep-down/").repeated(1000) + "end";
    // clang-format off
    QTest::newRow("long folder") << 0.0 << longFolder << true;
    QTest::newRow("long folder, 20 points") << 20.0 << longFolder << true;
    QTest::newRow("a folder name longer than a line") << 0.0 << oneLongName << true;
    QTest::newRow("folder too long for the screen") << 0.0 << tooLong << false;
    QTest::newRow("folder too long for the screen, 20 points") << 20.0 << tooLong << false;
    // clang-format on
}

void TestRealDialogs::noticeShowsTheFolderWholeWhileTheBoxFits()
{
    QFETCH(qreal, points);
    QFETCH(QString, folder);
    QFETCH(bool, whole);

    const AppFont font(points);
    const QString text = saveNotice(U"Marble.txt", folder, false);
    QWidget parent;
    QVERIFY(shownAsOwner(parent));
    const Dialogs d = realDialogs(&parent);
    BoxView view;
    ModalDriver driver([&](QWidget *w) {
        view = BoxView::of(w);
        QVERIFY(takesTheKeyboard(w));
        QTest::keySequence(w, QKeySequence::Copy);
        QTest::keyClick(w, Qt::Key_Return);
    });
    // Cleared so that only this box's copy can pass the final comparison.
    QApplication::clipboard()->clear();
    d.showMessage(text);
    QVERIFY(driver.done());
    QVERIFY2(view.screen.contains(view.box), qPrintable(view.describe()));
    // The box must never scroll for this notice; it fits by shortening the folder instead.
    QVERIFY2(!view.scrolls, qPrintable(view.describe()));
    // The shown text is compared against the folder with native separators; on systems that use
    // "/" the two are the same.
    const QString nativeFolder = QDir::toNativeSeparators(folder);
    if (whole) {
        // Compared after removing the marks and break chances from both sides.
        QCOMPARE(plain(view.shown), plain(text));
    } else {
        // Cut in the middle, no more than it must be: its start and its end
        // are shown, and the box takes nearly all of the screen's height.
        const QString shown = plain(view.shown);
        QVERIFY(shown.contains(QChar(0x2026)));
        // Taller than 80% of the screen, so the folder is cut only after the box has taken the
        // room it could.
        QVERIFY2(view.box.height() * 10 > view.screen.height() * 8, qPrintable(view.describe()));
        // The first and last 40 characters of the folder must both survive the cut.
        QVERIFY(shown.contains(nativeFolder.left(40)));
        QVERIFY(shown.contains(nativeFolder.right(40)));
        QVERIFY(shown.size() < plain(text).size());
    }
    // What is copied is always whole.
    QCOMPARE(QApplication::clipboard()->text(), plain(text));
}

void TestRealDialogs::inputDialogReturnsTypedTextOrNothing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    // Spaces are kept as typed. Cancel and Escape give the same empty string as OK on an empty
    // field, so a caller cannot tell them apart.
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
        // Read from the window flags; the check below requires it to be off.
        helpButton = dialog->windowFlags() & Qt::WindowContextHelpButtonHint;
        auto *edit = dialog->findChild<QLineEdit *>();
        startText = edit->text();
        // Typed into the field, which the checks below require to start empty.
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

// A window manager shortens a caption that does not fit beside the title
// bar's icon and buttons.
void TestRealDialogs::inputDialogIsWideEnoughForItsCaptionAndAName()
{
    QWidget parent;
    const Dialogs d = realDialogs(&parent);
    int width = 0, captionNeeds = 0, fieldWidth = 0, nameNeeds = 0;
    ModalDriver driver([&](QWidget *w) {
        QFont captionFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        captionFont.setBold(true);
        const int bar = w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w);
        width = w->width();
        // The caption's width in the bold title font, plus three title-bar heights.
        captionNeeds = QFontMetrics(captionFont).horizontalAdvance(w->windowTitle()) + 3 * bar;
        auto *field = w->findChild<QLineEdit *>();
        fieldWidth = field->width();
        // With the field's own frame and margins.
        nameNeeds = field->fontMetrics().horizontalAdvance("Bartholomew Featherstonehaugh") + 12;
        // Ends the dialog directly, once the sizes have been read.
        static_cast<QDialog *>(w)->reject();
    });
    d.askText("Enter a name/word.");
    QVERIFY(driver.done());
    // On failure, the message gives the actual width and the width needed.
    QVERIFY2(width >= captionNeeds, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(captionNeeds)));
    QVERIFY2(fieldWidth >= nameNeeds, qPrintable(QStringLiteral("%1 < %2").arg(fieldWidth).arg(nameNeeds)));
}

void TestRealDialogs::windowTakesNoInputWhileDialogIsOpen()
{
    frmKVT2Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The button aimed at while the dialog is open; after the dialog closes, a click on it must
    // fill phase3Name.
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
        // Read after both the click and the shortcut, to confirm that neither closed or replaced
        // the dialog.
        dialogStillOpen = QApplication::activeModalWidget() == dialog;
        QTest::keyClicks(dialog->findChild<QLineEdit *>(), "Marble");
        dialog->accept();
    });
    // Opens the input dialog; the driver is already polling and answers "Marble".
    QTest::mouseClick(window.findChild<QPushButton *>("cmdEnterName"), Qt::LeftButton);
    QVERIFY(driver.done());
    QVERIFY(dialogStillOpen);
    // Only the typed name reached the record.
    QCOMPARE(QString::fromStdU32String(window.record().baseString), QString("Marble"));
    // Still empty, so the click aimed at the main window while the dialog was open had no effect.
    QVERIFY(window.record().phase3Name.empty());

    // The same click once the dialog is closed does reach the button.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, suffix->mapTo(&window, suffix->rect().center()));
    // The same click, with no dialog open, now fills phase3Name.
    QVERIFY(!window.record().phase3Name.empty());
}

QTEST_MAIN(TestRealDialogs)
#include "tst_realdialogs.moc"
