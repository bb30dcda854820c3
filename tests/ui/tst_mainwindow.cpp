/*
 * Drives the main window through its buttons, keys, menu and accessibility interface, with
 * scripted dialogs and a scripted random source in place of real ones. Fixture builds one window
 * and keeps a pointer to the source it hands over, so tests can queue words and count draws. The
 * scripted dialogs record each call's kind and text and supply queued entries and answers. Most
 * tests apply the engine functions to a copy of the record with the same draws, then check that
 * the window's record and labels agree. AnnouncementRecorder captures what notification widgets in
 * the status line would have screen readers speak.
 */
#include "engine/wordtables.h"
#include "report/stagereport.h"
#include "restorers.h"
#include "scripteddialogs.h"
#include "scriptedsource.h"
#include "ui/frmkvt2main.h"
#include "ui/infotexts.h"
#include "ui/resultlabel.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kvt;

namespace {

// Object names of the six result labels, in the order of the record fields listed in
// labelsMatchRecord; the two lists must stay aligned.
const QStringList ResultLabels{"lblOriginal", "lblQuarnName1", "lblPhase2", "lblPhase3", "lblPhase4", "lblPhase5"};

// One window with scripted dialogs and a scripted random source.
struct Fixture
{
    ScriptedDialogs dialogs;
    // Non-owning: the window owns the source once it is built, so this pointer is usable only
    // while window exists.
    ScriptedSource *source = nullptr;
    std::unique_ptr<frmKVT2Main> window;

    Fixture()
    {
        // The raw pointer is taken before ownership moves into the window; after the move, owned
        // is empty.
        auto owned = std::make_unique<ScriptedSource>();
        source = owned.get();
        window = std::make_unique<frmKVT2Main>(dialogs.dialogs(), std::move(owned));
    }

    // Keyboard tests need the window to hold focus, so activation is asked for explicitly. The
    // result is false if the window does not become active in time.
    bool showActive()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        return QTest::qWaitForWindowActive(window.get());
    }

    template <typename T> T *child(const QString &name) const { return window->findChild<T *>(name); }
    ResultLabel *label(const QString &name) const { return child<ResultLabel>(name); }
    // Returns the label's full result, which can differ from its displayed text when that is cut
    // short (see aResultThatWasNotSetIsNotMadeAnew).
    QString shown(const QString &name) const { return label(name)->result(); }

    void click(const QString &button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }

    // The entry is queued before the click, so the input dialog that cmdEnterName opens can take
    // it from the scripted dialogs.
    void enter(const QString &text)
    {
        dialogs.entries << text;
        click(QStringLiteral("cmdEnterName"));
    }

    // Triggers the action directly, with no menu shown and no shortcut pressed.
    void trigger(const QString &action) { child<QAction>(action)->trigger(); }

    // What the labels show must be what the record says they show.
    bool labelsMatchRecord() const
    {
        const NameRecord &r = window->record();
        // This order must match ResultLabels. qs turns each Text into a QString for comparison
        // with the label's result.
        const Text *texts[] = {&r.lblOriginal, &r.lblQuarnName1, &r.lblPhase2,
                               &r.lblPhase3,   &r.lblPhase4,     &r.lblPhase5};
        for (int i = 0; i < ResultLabels.size(); ++i) {
            if (shown(ResultLabels[i]) != qs(*texts[i]))
                return false;
        }
        return true;
    }
};

// What screen readers are told to speak: the text of each notification as it
// appears in the window.
class AnnouncementRecorder : public QObject
{
public:
    explicit AnnouncementRecorder(frmKVT2Main *window)
    {
        // Filters go only on widgets that exist now, and only on those whose accessible role is
        // Notification.
        for (QWidget *w : window->findChildren<QWidget *>()) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            if (iface && iface->role() == QAccessible::Notification)
                w->installEventFilter(this);
        }
    }

    QStringList announced;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Each Show of a notification in the status bar is taken as one announcement, recorded
        // with the accessible name it has then.
        if (event->type() == QEvent::Show) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(watched);
            // Spoken without a word for what it is: it sits in a status line.
            if (iface->parent()->role() == QAccessible::StatusBar)
                announced << iface->text(QAccessible::Name);
        }
        // Returning false lets every event go on to the watched widget unchanged.
        return false;
    }
};

} // namespace

using Steps = std::function<void(Fixture &)>;
// Registered so std::function values can be carried in QTest data columns; the same holds for
// Operation below.
Q_DECLARE_METATYPE(Steps)

using Operation = std::function<void(NameRecord &, RandomSource &)>;
Q_DECLARE_METATYPE(Operation)

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void startsEmptyWithFocusOnEnterName();
    void controlsSitWhereTheyBelong_data();
    void controlsSitWhereTheyBelong();
    void tabVisitsButtonsInOrder();
    void buttonRunsItsOperation_data();
    void buttonRunsItsOperation();
    void aResultThatWasNotSetIsNotMadeAnew_data();
    void aResultThatWasNotSetIsNotMadeAnew();
    void enterNamePassesTextUnchanged_data();
    void enterNamePassesTextUnchanged();
    void phase5LabelKeepsItsTextUntilATitle();
    void menuHoldsItsItems();
    void flushNeedsExplicitYes_data();
    void flushNeedsExplicitYes();
    void shortcutsRunTheirItems_data();
    void shortcutsRunTheirItems();
    void returnPressesTheFocusedButton_data();
    void returnPressesTheFocusedButton();
    void altFOpensTheFileMenu();
    void saveShowsNoticeBeforeWriting();
    void saveFailureIsShownAndChangesNothing();
    void saveAsksBeforeReplacingAnotherFile();
    void informationBoxesShowTheirTexts();
    void resultsAreShownLiterally();
    void commandsAnnounceTheirResults_data();
    void commandsAnnounceTheirResults();
    void anAnnouncementWaitsForTheKeyboard();
    void exitEndsTheEventLoopAtOnce_data();
    void exitEndsTheEventLoopAtOnce();
};

void TestMainWindow::startsEmptyWithFocusOnEnterName()
{
    Fixture f;
    QVERIFY(f.showActive());
    QCOMPARE(f.window->windowTitle(), QString("The KVT Name Zurazazivar"));
    QCOMPARE(f.window->objectName(), QString("frmKVT2Main"));
    for (const QString &name : ResultLabels)
        QVERIFY2(f.shown(name).isEmpty(), qPrintable(name));
    QCOMPARE(QApplication::focusWidget(), f.child<QPushButton>("cmdEnterName"));

    // A fixed window with a 369 x 329 client area below the menu bar.
    QCOMPARE(f.window->centralWidget()->size(), QSize(369, 329));
    // Equal minimum and maximum sizes make the window fixed in size.
    QCOMPARE(f.window->minimumSize(), f.window->maximumSize());
    // The menu bar's height depends on style and platform, so the total height is derived from it
    // rather than fixed.
    QCOMPARE(f.window->height(), 329 + f.window->menuBar()->height());
    const Qt::WindowFlags flags = f.window->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    // No button is default or auto-default, so Return goes only to the focused button (see
    // returnPressesTheFocusedButton).
    for (QPushButton *b : f.window->findChildren<QPushButton *>()) {
        QVERIFY(!b->isDefault());
        QVERIFY(!b->autoDefault());
    }
    // Building and showing the window opens no dialog.
    QVERIFY(f.dialogs.calls.isEmpty());
}

void TestMainWindow::controlsSitWhereTheyBelong_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("pixels");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<QString>("tooltip");

    // Each row is tagged with the control's object name, which the test reads back with
    // currentDataTag. The geometry is given as left, top, width and height in pixels.
    const auto row = [](const char *name, const char *caption, int l, int t, int w, int h, qreal pt,
                        const char *tooltip) {
        QTest::newRow(name) << QString(caption) << QRect(l, t, w, h) << pt << QString(tooltip);
    };
    row("cmdEnterName", "Enter Name", 8, 88, 113, 25, 8.25, "");
    row("lblQuarnName1", "", 8, 56, 113, 25, 8.25, "The new name, unaltered.");
    row("cmdVwlPos1", "Add Vowel 1st Pos", 128, 88, 113, 25, 8.25, "");
    row("lblPhase2", "", 128, 56, 113, 25, 8.25, "The new name, (perhaps) with modified vowels.");
    row("cmdVwlPos2", "Add Vowel 2nd Pos", 128, 112, 113, 25, 8.25, "");
    row("cmdVwlPos3", "Add Vowel 3rd Pos", 128, 136, 113, 25, 8.25, "");
    row("cmdVwlPos4", "Add Vowel 4th Pos", 128, 160, 113, 25, 8.25, "");
    row("cmdVwlPos5", "Add Vowel 5th Pos", 128, 184, 113, 25, 8.25, "");
    row("cmdReset", "Phase 2 Reset", 128, 216, 113, 25, 8.25, "Put 'Phase 2' back to the unaltered Quarn Name.");
    row("cmdPhase3", "Add random suffix", 248, 88, 113, 25, 8.25, "");
    row("lblPhase3", "", 248, 56, 113, 25, 8.25, "The new name, with a suffix.");
    row("lblPhase1Title", "Phase 1", 8, 32, 65, 17, 9.75, "");
    row("lblPhase2Title", "Phase 2", 128, 32, 65, 17, 9.75, "");
    row("lblPhase3Title", "Phase 3", 248, 32, 65, 17, 9.75, "");
    row("cmdPhase4", "Add random prefix", 248, 184, 113, 25, 8.25, "");
    row("lblPhase4Title", "Phase 4", 248, 128, 65, 17, 9.75, "");
    row("lblPhase4", "", 248, 152, 113, 25, 8.25, "The new name, with a prefix.");
    row("lblTitle", "Base string:", 8, 8, 89, 25, 9.75, "");
    row("lblOriginal", "", 96, 8, 265, 25, 9.75, "The word/name you input.");
    row("lblPhase5Title", "Phase 5", 8, 224, 65, 17, 9.75, "");
    row("lblPhase5", "", 8, 248, 353, 41, 8.25, "The new name, with titles.");
    row("cmdPhase5y", "Add title (before)", 8, 296, 113, 25, 8.25, "");
    row("cmdPhase5Reset", "Phase 5 Reset", 248, 296, 113, 25, 8.25, "");
    row("cmdPhase5x", "Add title (after)", 128, 296, 113, 25, 8.25, "");
}

void TestMainWindow::controlsSitWhereTheyBelong()
{
    QFETCH(QString, caption);
    QFETCH(QRect, pixels);
    QFETCH(qreal, points);
    QFETCH(QString, tooltip);

    Fixture f;
    const QString name = QTest::currentDataTag();
    QWidget *w = f.child<QWidget>(name);
    QVERIFY(w);
    QCOMPARE(w->parentWidget(), f.window->centralWidget());
    QCOMPARE(w->geometry(), pixels);
    QCOMPARE(w->font().family(), QString("Arial"));
    QCOMPARE(w->font().pointSizeF(), points);
    QCOMPARE(w->font().weight(), QFont::Normal);
    QVERIFY(!w->font().italic() && !w->font().underline() && !w->font().strikeOut());
    QCOMPARE(w->toolTip(), tooltip);
    // Maps each result label to the caption label above it. Buttons and captions are missing from
    // the map, so value() gives them an empty string and no label relation is checked.
    const QHash<QString, QString> captionOf{
        {"lblOriginal", "lblTitle"},     {"lblQuarnName1", "lblPhase1Title"}, {"lblPhase2", "lblPhase2Title"},
        {"lblPhase3", "lblPhase3Title"}, {"lblPhase4", "lblPhase4Title"},     {"lblPhase5", "lblPhase5Title"},
    };
    const QString labelledBy = captionOf.value(name);
    // Screen readers read a control by its caption, a result by what it
    // shows, described by its tooltip and named by the caption above it.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    QVERIFY(iface);
    // (An empty result is read by its caption.)
    QCOMPARE(iface->text(QAccessible::Name), caption.isEmpty() ? f.child<QLabel>(labelledBy)->text() : caption);
    QCOMPARE(iface->text(QAccessible::Description), tooltip);
    // Each result must have exactly one Label relation, and it must point at its caption label.
    if (!labelledBy.isEmpty()) {
        const auto relations = iface->relations(QAccessible::Label);
        QCOMPARE(relations.size(), 1);
        QCOMPARE(relations.first().first->object()->objectName(), labelledBy);
    }

    if (auto *b = qobject_cast<QPushButton *>(w)) {
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->focusPolicy(), Qt::StrongFocus);
    } else {
        auto *l = qobject_cast<QLabel *>(w);
        QVERIFY(l);
        QCOMPARE(l->text(), caption);
        QCOMPARE(l->textFormat(), Qt::PlainText);
        QVERIFY(l->wordWrap());
        QCOMPARE(l->alignment(), Qt::AlignLeft | Qt::AlignTop);
        QCOMPARE(l->focusPolicy(), Qt::NoFocus);
        // Results can be selected with the mouse; captions cannot.
        QCOMPARE(bool(l->textInteractionFlags() & Qt::TextSelectableByMouse), !tooltip.isEmpty());
    }
}

void TestMainWindow::tabVisitsButtonsInOrder()
{
    const QStringList order{"cmdEnterName", "cmdVwlPos1", "cmdVwlPos2", "cmdVwlPos3", "cmdVwlPos4",     "cmdVwlPos5",
                            "cmdReset",     "cmdPhase3",  "cmdPhase4",  "cmdPhase5y", "cmdPhase5Reset", "cmdPhase5x"};
    Fixture f;
    QVERIFY(f.showActive());

    QStringList forward;
    // Each step records the focused button and then presses Tab. After twelve presses the focus
    // wraps back to cmdEnterName, which is checked next.
    for (int i = 0; i < order.size(); ++i) {
        forward << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(forward, order);
    QCOMPARE(QApplication::focusWidget()->objectName(), order.first());

    QStringList backward;
    // Backtab from the first button goes to the last. Prepending each name rebuilds the list in
    // forward order.
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward.prepend(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(backward, order);

    // Space on the focused button runs it, as a click would.
    f.dialogs.entries << "Marble";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(f.shown("lblOriginal"), QString("Marble"));
}

void TestMainWindow::buttonRunsItsOperation_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("draws");

    // Each vowel button k runs addVowel at position k and uses one draw.
    for (int k = 1; k <= 5; ++k) {
        const QString name = QStringLiteral("cmdVwlPos%1").arg(k);
        QTest::newRow(qPrintable(name)) << name << Operation([k](NameRecord &r, RandomSource &s) { addVowel(r, k, s); })
                                        << 1;
    }
    // The two resets draw nothing, so a pushed value stays unused.
    QTest::newRow("cmdReset") << "cmdReset" << Operation([](NameRecord &r, RandomSource &) { resetPhase2(r); }) << 0;
    QTest::newRow("cmdPhase3") << "cmdPhase3" << Operation(addSuffix) << 1;
    QTest::newRow("cmdPhase4") << "cmdPhase4" << Operation(addPrefix) << 1;
    QTest::newRow("cmdPhase5y") << "cmdPhase5y" << Operation(addTitleBefore) << 1;
    QTest::newRow("cmdPhase5x") << "cmdPhase5x" << Operation(addTitleAfter) << 1;
    QTest::newRow("cmdPhase5Reset") << "cmdPhase5Reset"
                                    << Operation([](NameRecord &r, RandomSource &) { resetPhase5(r); }) << 0;
}

void TestMainWindow::buttonRunsItsOperation()
{
    QFETCH(QString, button);
    QFETCH(Operation, operation);
    QFETCH(int, draws);

    // A state in which every operation changes something visible.
    Fixture f;
    // Fills every phase so each operation has something to change. Each pushWord queues one draw
    // for its table and the four clicks use one each, which remaining() then confirms as zero.
    f.enter("Marble");
    f.source->pushWord(Vowels, U"o");
    f.source->pushWord(Suffixes, U"tron");
    f.source->pushWord(Prefixes, U"Nova");
    f.source->pushWord(TitlesAfter, U"Great");
    f.click("cmdVwlPos3");
    f.click("cmdPhase3");
    f.click("cmdPhase4");
    f.click("cmdPhase5x");
    QCOMPARE(f.source->remaining(), 0);

    NameRecord expected = f.window->record();
    // The same raw value feeds the reference source and is then pushed to the window's source.
    // Both sides draw alike, so the record must equal expected exactly.
    const quint32 x = 0xC0000000u;
    ScriptedSource reference{x};
    operation(expected, reference);

    f.source->push(x);
    const int before = f.source->taken();
    f.click(button);
    // taken() counts draws, so the difference is the number the click used: 1 for most buttons and
    // 0 for the resets.
    QCOMPARE(f.source->taken() - before, draws);
    QVERIFY(f.window->record() == expected);
    QVERIFY(f.labelsMatchRecord());
    // Only the first input dialog was opened; no operation opens a dialog.
    QCOMPARE(f.dialogs.kinds(), QStringList{"input"});
}

void TestMainWindow::aResultThatWasNotSetIsNotMadeAnew_data()
{
    QTest::addColumn<QString>("button");
    for (const char *button : {"cmdVwlPos1", "cmdVwlPos5", "cmdReset", "cmdPhase3", "cmdPhase4", "cmdPhase5y",
                               "cmdPhase5x", "cmdPhase5Reset"})
        QTest::newRow(button) << button;
}

// A command gives only the labels of the texts it set their texts again: a
// long base string, once read whole, stays as it was read, not made anew.
void TestMainWindow::aResultThatWasNotSetIsNotMadeAnew()
{
    QFETCH(QString, button);

    Fixture f;
    const QString longName = QString("Marble ").repeated(400) + "Omega";
    f.enter(longName);
    const QString read = f.shown("lblOriginal");
    QCOMPARE(read, longName);
    QVERIFY(f.label("lblOriginal")->text().size() < longName.size());
    f.click(button);
    // isSharedWith checks for the same string data, not just equal content, so the command did not
    // set lblOriginal's result again.
    QVERIFY(f.label("lblOriginal")->result().isSharedWith(read));
    QVERIFY(f.labelsMatchRecord());
}

void TestMainWindow::enterNamePassesTextUnchanged_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("quarn");

    // The record and lblOriginal keep the entry exactly as typed, spaces included.
    QTest::newRow("untrimmed") << " Marble "
                               << " Marble "
                               << "The -Mr-- Quarn";
    QTest::newRow("cancelled or empty keeps labels") << ""
                                                     << "Tiger"
                                                     << "The Tiert Quarn";
    // Entering "666" leaves nothing between "The" and "Quarn", so two spaces remain.
    QTest::newRow("only sixes") << "666"
                                << "666"
                                << "The  Quarn";
}

void TestMainWindow::enterNamePassesTextUnchanged()
{
    QFETCH(QString, entry);
    QFETCH(QString, original);
    QFETCH(QString, quarn);

    Fixture f;
    f.enter("Tiger");
    f.enter(entry);
    QCOMPARE(qs(f.window->record().baseString), entry);
    QCOMPARE(f.shown("lblOriginal"), original);
    QCOMPARE(f.shown("lblQuarnName1"), quarn);
    QVERIFY(f.labelsMatchRecord());
    // The prompt the last input dialog was opened with.
    QCOMPARE(f.dialogs.calls.last().text, QString("Enter a name/word."));
}

void TestMainWindow::phase5LabelKeepsItsTextUntilATitle()
{
    Fixture f;
    f.enter("Marble");
    f.source->pushWord(Suffixes, U"ax");
    f.click("cmdPhase3");
    QCOMPARE(f.shown("lblPhase3"), QString("Mabemax"));
    // Phase 3 fills lblPhase3 but leaves lblPhase5 empty. The first title then builds Phase 5 from
    // the Phase 3 result.
    QCOMPARE(f.shown("lblPhase5"), QString());
    f.source->pushWord(TitlesBefore, U"Lord");
    f.click("cmdPhase5y");
    QCOMPARE(f.shown("lblPhase5"), QString("Lord Mabemax"));
}

void TestMainWindow::menuHoldsItsItems()
{
    Fixture f;
    // Only direct children of the menu bar are counted, so a submenu nested under File would not
    // add to the count.
    const QList<QMenu *> menus = f.window->menuBar()->findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(menus.size(), 1);
    QMenu *file = menus.first();
    QCOMPARE(file->objectName(), QString("mainmenuGeneral"));
    QCOMPARE(file->title(), QString("&File"));

    QStringList seen;
    for (QAction *a : file->actions()) {
        QVERIFY(!a->isCheckable());
        QVERIFY(a->isEnabled() && a->isVisible());
        // Each action becomes "name|text|shortcut|context", with "-" as the text of a separator
        // and an empty shortcut where none is set.
        seen << QStringLiteral("%1|%2|%3|%4")
                    .arg(a->objectName(), a->isSeparator() ? QString("-") : a->text(),
                         a->shortcut().toString(QKeySequence::PortableText))
                    .arg(a->shortcutContext() == Qt::WindowShortcut ? "window" : "other");
    }
    const QStringList expected{
        "menuReset|&Flush System|Ctrl+F|window",
        "menuOutput|&Save|Ctrl+S|window",
        "menuSeparator|-||window",
        "menuInstructions|&Instructions|F1|window",
        "menuAbout|&About||window",
        "menuSeparator2|-||window",
        "menuExit|&Exit|Ctrl+E|window",
    };
    QCOMPARE(seen, expected);
}

void TestMainWindow::flushNeedsExplicitYes_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes flushes") << true;
    QTest::newRow("no keeps everything") << false;
}

void TestMainWindow::flushNeedsExplicitYes()
{
    QFETCH(bool, yes);
    Fixture f;
    f.enter("Marble");
    f.source->pushWord(TitlesAfter, U"Great");
    f.click("cmdPhase5x");
    const NameRecord before = f.window->record();

    // The answer is queued before the action, because the flush question takes it from the
    // scripted dialogs.
    f.dialogs.answers << yes;
    f.trigger("menuReset");
    QCOMPARE(f.dialogs.calls.last().kind, QString("question"));
    QCOMPARE(f.dialogs.calls.last().text, QString("Are you sure you want to flush the system?"));
    // Yes resets the record to a default NameRecord; No leaves it as it was before.
    QVERIFY(f.window->record() == (yes ? NameRecord{} : before));
    QVERIFY(f.labelsMatchRecord());
    // The one draw is the title's; flushing draws nothing.
    QCOMPARE(f.source->taken(), 1);
}

void TestMainWindow::shortcutsRunTheirItems_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("Ctrl+F asks") << QKeySequence("Ctrl+F") << "question";
    QTest::newRow("Ctrl+S notifies") << QKeySequence("Ctrl+S") << "message";
    QTest::newRow("F1 shows the guide") << QKeySequence("F1") << "instructions";
}

void TestMainWindow::shortcutsRunTheirItems()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, dialog);

    QTemporaryDir folder;
    // The working folder is switched to the temporary folder, so Save writes there and the
    // restorer switches it back when the scope ends.
    WorkingFolderRestorer in(folder.path());
    Fixture f;
    QVERIFY(f.showActive());
    f.enter("Marble");
    // The queued Yes answers the flush question; the other rows never use it.
    f.dialogs.answers << true;
    QTest::keySequence(f.window.get(), keys);
    // The instructions are shown through the message call, so both non-question rows expect
    // "message".
    QCOMPARE(f.dialogs.kinds(), (QStringList{"input", dialog == "question" ? "question" : "message"}));
    if (dialog == "question")
        QVERIFY(f.window->record() == NameRecord{});
    else if (dialog == "message")
        QVERIFY(QFile::exists(folder.filePath("Marble.txt")));
    else
        QCOMPARE(f.dialogs.calls.last().text, instructionsText());
}

void TestMainWindow::returnPressesTheFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    // A keypad Enter carries KeypadModifier, as a real keypad press does.
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
}

void TestMainWindow::returnPressesTheFocusedButton()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    Fixture f;
    QVERIFY(f.showActive());
    f.dialogs.entries << "Marble";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.dialogs.kinds(), QStringList{"input"});
    QCOMPARE(f.shown("lblOriginal"), QString("Marble"));

    // The button that has the focus is pressed, not a default one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("cmdVwlPos1"));
    f.source->pushWord(Vowels, U"o");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // With "o" queued the result is "Oabem", so cmdVwlPos1 ran. The kinds check below confirms
    // that no second input dialog opened.
    QCOMPARE(f.shown("lblPhase2"), QString("Oabem"));
    QCOMPARE(f.dialogs.kinds(), QStringList{"input"});
}

void TestMainWindow::altFOpensTheFileMenu()
{
    Fixture f;
    QVERIFY(f.showActive());
    QMenu *file = f.child<QMenu>("mainmenuGeneral");
    QTest::keyClick(f.window.get(), Qt::Key_F, Qt::AltModifier);
    // The menu opens asynchronously, so its visibility is polled.
    QTRY_VERIFY(file->isVisible());
    // Its items answer to their letters while it is open.
    QTest::keyClick(file, Qt::Key_A);
    // "A" picks the &About item, which shows the about text as a message.
    QCOMPARE(f.dialogs.kinds(), QStringList{"message"});
    QCOMPARE(f.dialogs.calls.last().text, aboutText());
}

void TestMainWindow::saveShowsNoticeBeforeWriting()
{
    QTemporaryDir folder;
    WorkingFolderRestorer in(folder.path());
    Fixture f;
    // The slash in "a/b" becomes "_" in the file name, giving a_b.txt.
    f.enter("a/b");
    const NameRecord before = f.window->record();

    // This starts as true so the check fails if the notice never opens. The hook runs while the
    // notice is open and records whether the file already exists.
    bool existedDuringNotice = true;
    f.dialogs.whileMessageOpen = [&](const QString &) { existedDuringNotice = QFile::exists("a_b.txt"); };
    f.trigger("menuOutput");

    QCOMPARE(f.dialogs.kinds(), (QStringList{"input", "message"}));
    // The notice names the working folder, where the file goes.
    QCOMPARE(f.dialogs.calls.last().text,
             QString::fromUtf8("The five stages of your base string's evolution will now be output to \u2068a_b.txt"
                               "\u2069 (Check the folder \u2068%1\u2069).")
                 .arg(QDir::toNativeSeparators(QDir::currentPath())));
    QVERIFY(!existedDuringNotice);
    QFile file("a_b.txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds exactly the report bytes for the record as it was before saving.
    QCOMPARE(file.readAll(), reportBytes(makeStageReport(before)));
    QVERIFY(f.window->record() == before);
    QVERIFY(f.labelsMatchRecord());
}

void TestMainWindow::saveFailureIsShownAndChangesNothing()
{
    QTemporaryDir folder;
    WorkingFolderRestorer in(folder.path());
    // A folder with the report's name makes the write fail.
    QVERIFY(QDir(folder.path()).mkdir("Marble.txt"));
    Fixture f;
    f.enter("Marble");
    const NameRecord before = f.window->record();
    f.trigger("menuOutput");

    // The save notice, then the failure message.
    QCOMPARE(f.dialogs.kinds(), (QStringList{"input", "message", "message"}));
    QCOMPARE(f.dialogs.calls.last().text,
             saveFailureText(U"Marble.txt", QDir::currentPath(), "the name is taken by a folder"));
    QVERIFY(QFileInfo(folder.filePath("Marble.txt")).isDir());
    // Nothing else was created: the folder holds only that directory, hidden entries included.
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{"Marble.txt"});
    QVERIFY(f.window->record() == before);
}

void TestMainWindow::saveAsksBeforeReplacingAnotherFile()
{
    QTemporaryDir folder;
    WorkingFolderRestorer in(folder.path());
    // Creates an empty notes.txt for the save to collide with.
    QVERIFY(QFile(folder.filePath("notes.txt")).open(QIODevice::WriteOnly));
    Fixture f;
    f.enter("notes");
    f.trigger("menuOutput"); // no answer: No
    QCOMPARE(f.dialogs.kinds(), (QStringList{"input", "message", "question"}));
    QCOMPARE(f.dialogs.calls.last().text, replaceQuestion(U"notes.txt", QDir::currentPath()));
    // The replace question defaults to No.
    QVERIFY(!f.dialogs.calls.last().yesIsDefault);
    // The file is still empty, so it was not replaced.
    QCOMPARE(QFileInfo(folder.filePath("notes.txt")).size(), 0);

    // The flush question keeps Yes as its default.
    f.trigger("menuReset");
    QVERIFY(f.dialogs.calls.last().yesIsDefault);
}

void TestMainWindow::informationBoxesShowTheirTexts()
{
    Fixture f;
    f.enter("Marble");
    const NameRecord before = f.window->record();
    f.trigger("menuInstructions");
    f.trigger("menuAbout");
    f.trigger("menuInstructions");
    QCOMPARE(f.dialogs.kinds(), (QStringList{"input", "message", "message", "message"}));
    QCOMPARE(f.dialogs.calls[1].text, instructionsText());
    QCOMPARE(f.dialogs.calls[2].text, aboutText());
    QCOMPARE(f.dialogs.calls[3].text, instructionsText());
    QVERIFY(f.window->record() == before);
    QVERIFY(f.labelsMatchRecord());
}

void TestMainWindow::resultsAreShownLiterally()
{
    QTemporaryDir folder;
    WorkingFolderRestorer in(folder.path());
    // Markup and an entity that a rich-text label would interpret; plain text must show them
    // character for character.
    const QString markup = "<b>x</b> <img src=\"file:///etc/passwd\"> &amp;";
    Fixture f;
    f.enter(markup);
    QCOMPARE(f.shown("lblOriginal"), markup);
    for (const QString &name : ResultLabels)
        QCOMPARE(f.label(name)->textFormat(), Qt::PlainText);
    f.trigger("menuOutput");
    // The notice names the report file derived from the markup: "<", ">", "/", quotes and colons
    // become "_", while spaces, "=", "&" and ";" stay.
    QCOMPARE(f.dialogs.calls[1].text, saveNotice(reportFileName(u32(markup)), folder.path(), false));
    QVERIFY(f.dialogs.calls[1].text.contains("_b_x__b_ _img src=_file____etc_passwd__ &amp;.txt"));
}

void TestMainWindow::exitEndsTheEventLoopAtOnce_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Ctrl+E") << QKeySequence("Ctrl+E");
    // The platform's own quit key, where it has one.
    for (const QKeySequence &quit : QKeySequence::keyBindings(QKeySequence::Quit))
        QTest::addRow("%s", qPrintable(quit.toString())) << quit;
}

void TestMainWindow::exitEndsTheEventLoopAtOnce()
{
    QFETCH(QKeySequence, keys);
    QTemporaryDir folder;
    WorkingFolderRestorer in(folder.path());
    Fixture f;
    QVERIFY(f.showActive());
    f.enter("Marble");

    QEventLoop loop;
    // The keys are sent from inside the loop, so Exit can end it. The 5-second timer exits with 99
    // to mark a timeout.
    QTimer::singleShot(0, f.window.get(), [&] { QTest::keySequence(f.window.get(), keys); });
    QTimer::singleShot(5000, &loop, [&] { loop.exit(99); });
    // A result of 0 means the exit command ended the loop, not the timer.
    QCOMPARE(loop.exec(), 0);
    QCOMPARE(f.dialogs.kinds(), QStringList{"input"});
    // Exiting opens no dialog and writes no file.
    QVERIFY(QDir(folder.path()).isEmpty());
}

void TestMainWindow::commandsAnnounceTheirResults_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("expected");

    // The single announcement for entering "Marble", naming the base string and Phases 1 and 2 in
    // reading order.
    const QString entry = "Base string: Marble. Phase 1: The Mabem Quarn. Phase 2: Mabem";
    const auto enter = [](Fixture &f) { f.enter("Marble"); };
    QTest::newRow("entry") << Steps(enter) << QStringList{entry};
    QTest::newRow("cancelled entry changes nothing") << Steps([&](Fixture &f) {
        enter(f);
        f.enter("");
    }) << QStringList{entry};
    QTest::newRow("the same result again") << Steps([&](Fixture &f) {
        enter(f);
        f.source->pushWord(Suffixes, U"tron");
        f.source->pushWord(Suffixes, U"tron");
        f.click("cmdPhase3");
        f.click("cmdPhase3");
    }) << QStringList{entry, "Phase 3: Mabemtron", "Phase 3: Mabemtron"};
    QTest::newRow("vowel") << Steps([&](Fixture &f) {
        enter(f);
        f.source->pushWord(Vowels, U"o");
        f.click("cmdVwlPos3");
    }) << QStringList{entry, "Phase 2: Maoem"};
    const QString longName = QString(1000, u'M') + "arble";
    // The base string is announced by its first 1000 code points and an ellipsis, so "arble" is
    // dropped, while the short phase results are spoken whole.
    QTest::newRow("a very long result, by its beginning")
        << Steps([=](Fixture &f) { f.enter(longName); })
        << QStringList{"Base string: " + QString(1000, u'M') + QChar(0x2026) +
                       ". Phase 1: The Mmmem Quarn. Phase 2: Mmmem"};
    // Resetting Phase 5 in an empty window announces its result as "empty".
    QTest::newRow("empty result") << Steps([](Fixture &f) { f.click("cmdPhase5Reset"); })
                                  << QStringList{"Phase 5: empty"};
    QTest::newRow("flush") << Steps([&](Fixture &f) {
        enter(f);
        f.dialogs.answers << true;
        f.trigger("menuReset");
    }) << QStringList{entry, "All stages cleared."};
    QTest::newRow("flush answered No") << Steps([&](Fixture &f) {
        enter(f);
        f.dialogs.answers << false;
        f.trigger("menuReset");
    }) << QStringList{entry};
    // Save and About change no result, so nothing is announced. The temporary folder keeps the
    // saved file out of the real working folder.
    QTest::newRow("save and information") << Steps([](Fixture &f) {
        QTemporaryDir folder;
        WorkingFolderRestorer restore(folder.path());
        f.trigger("menuOutput");
        f.trigger("menuAbout");
    }) << QStringList{};
}

// Each command that changes results has screen readers speak them, once, in
// reading order; the focus stays with the buttons.
void TestMainWindow::commandsAnnounceTheirResults()
{
    QFETCH(Steps, steps);
    QFETCH(QStringList, expected);

    Fixture f;
    QVERIFY(f.showActive());
    AnnouncementRecorder recorder(f.window.get());
    steps(f);
    QCOMPARE(recorder.announced, expected);
    // Announcing does not move the focus away from the buttons.
    QVERIFY(qobject_cast<QPushButton *>(QApplication::focusWidget()));
    // The status line that speaks takes no room on screen.
    const auto lines = f.window->findChildren<QStatusBar *>();
    QCOMPARE(lines.size(), 1);
    // The status bar exists only to carry announcements, so its size must be empty.
    QVERIFY2(lines.first()->size().isEmpty(), qPrintable(QDebug::toString(lines.first()->geometry())));
}

// While a dialog has the keyboard, the results it led to are spoken once the
// window has it back.
void TestMainWindow::anAnnouncementWaitsForTheKeyboard()
{
    Fixture f;
    QVERIFY(f.showActive());
    f.enter("Marble");
    AnnouncementRecorder recorder(f.window.get());
    // Another window takes activation, as a dialog holding the keyboard would.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));

    f.source->pushWord(Suffixes, U"tron");
    f.click("cmdPhase3");
    // Pending events are handled, yet nothing is spoken while the main window is inactive.
    QCoreApplication::processEvents();
    QCOMPARE(recorder.announced, QStringList{});

    QApplication::setActiveWindow(f.window.get());
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // Once the window is active again the held announcement is made, and it is polled for.
    QTRY_COMPARE(recorder.announced, QStringList{"Phase 3: Mabemtron"});
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("cmdPhase3"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
