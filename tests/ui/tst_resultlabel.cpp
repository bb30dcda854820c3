/*
 * Checks that a result label shows its result whole when it fits, and otherwise shows as many
 * whole lines as fit followed by an ellipsis. Even when the text is cut, result(), the context
 * menu's copy and the accessible name still give the whole result. Each test builds a Fixture and
 * calls show, which stores the text in the fixture and passes it to showResult. Menu items are
 * reached through chooseFromMenu, which triggers a named action in the label's own context menu.
 */
#include "ui/resultlabel.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

using namespace kvt;

namespace {

// The single ellipsis character that a cut text ends in; tests drop it with chopped(1) to get the
// kept prefix.
const QString Ellipsis(QChar(0x2026));

// A result label as the window makes them: `size` in pixels, Arial at
// `points`, in a shown parent. The label refers to the text it shows, which
// the fixture holds, as the window's record holds the texts of its labels.
struct Fixture
{
    // Declared before `parent`, so it is destroyed after `parent` has deleted the label that
    // refers to it.
    Text result;
    QWidget parent;
    // Owned by `parent` and deleted with it.
    ResultLabel *label;

    // The constructor's string is what the accessible description reads (see
    // accessibleNameIsTheWholeResult).
    explicit Fixture(QSize size = {113, 25}, qreal points = 8.25)
        : label(new ResultLabel(QStringLiteral("The new name, unaltered."), &parent))
    {
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(points);
        label->setFont(font);
        label->setGeometry(QRect(QPoint(0, 0), size));
        // Larger than any label size the tests use (at most 265 wide), so the parent never clips
        // the label.
        parent.resize(400, 400);
        parent.show();
    }

    void show(const QString &text)
    {
        // Kept as UTF-32, so an emoji is one code point here but two UTF-16 units in the label's
        // text.
        result = text.toStdU32String();
        label->showResult(result);
    }
    // True when `text`, wrapped at the label's width in a plain selectable QLabel with the label's
    // font, needs no more than the label's height.
    bool fits(const QString &text) const
    {
        QLabel probe;
        probe.setTextFormat(Qt::PlainText);
        probe.setTextInteractionFlags(Qt::TextSelectableByMouse);
        probe.setWordWrap(true);
        probe.setFont(label->font());
        probe.setText(text);
        return probe.heightForWidth(label->width()) <= label->height();
    }

    // Opens the label's context menu and triggers the item named `name`.
    void chooseFromMenu(const QString &name)
    {
        // Queued before the event is sent, so the lambda runs once the popup is up and finds it as
        // the active popup widget.
        QTimer::singleShot(0, label, [name] {
            QWidget *popup = QApplication::activePopupWidget();
            // With no menu open there is nothing to trigger; the test then fails on its own
            // comparison.
            if (!popup)
                return;
            // Actions are found by object name, and a disabled one is left alone.
            if (QAction *action = popup->findChild<QAction *>(name); action && action->isEnabled())
                action->trigger();
            // Closed in every case, so the menu does not stay open and hold up the test.
            popup->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(label, &event);
    }
};

// Gives "word0 word1 … word{count-1}" with single spaces; for example, words(12) starts with
// "word0 word1", where "word1" begins at index 6.
QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("word%1").arg(i);
    return list.join(u' ');
}

} // namespace

class TestResultLabel : public QObject
{
    Q_OBJECT

private slots:
    void showsTextThatFitsWhole_data();
    void showsTextThatFitsWhole();
    void showsOnlyWholeLines_data();
    void showsOnlyWholeLines();
    void showsWhatAFreshLabelShows_data();
    void showsWhatAFreshLabelShows();
    void cutTextKeepsItsDirection_data();
    void cutTextKeepsItsDirection();
    void copyGivesTheWholeText_data();
    void copyGivesTheWholeText();
    void accessibleNameIsTheWholeResult();
};

void TestResultLabel::showsTextThatFitsWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("a name") << "The Mabem Quarn";
    QTest::newRow("two lines") << "Lord Novamaoemtron";
    // The label shows plain text, so the tags appear as typed.
    QTest::newRow("markup stays text") << "<b>x</b>";
    // A text ending in its own ellipsis that fits is shown unchanged; nothing is chopped from it.
    QTest::newRow("ends in an ellipsis of its own") << "Mabem…";
}

void TestResultLabel::showsTextThatFitsWhole()
{
    QFETCH(QString, text);
    Fixture f;
    f.show(text);
    // Fitting text is shown exactly, and result() gives the same text.
    QCOMPARE(f.label->text(), text);
    QCOMPARE(f.label->result(), text);
}

void TestResultLabel::showsOnlyWholeLines_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("a phase box") << QSize(113, 25) << 8.25 << words(12);
    // 2000 repeats of an 8-character word make a 16000-character text.
    QTest::newRow("past the first cut") << QSize(265, 25) << 9.75 << QString("abcdefg ").repeated(2000);
    // Each emoji is a surrogate pair, so a cut must not split one.
    QTest::newRow("astral characters") << QSize(113, 25) << 8.25 << QString::fromUtf8("😀 😀😀 ").repeated(40);
    // clang-format on
}

void TestResultLabel::showsOnlyWholeLines()
{
    QFETCH(QSize, size);
    QFETCH(qreal, points);
    QFETCH(QString, text);

    Fixture f(size, points);
    f.show(text);
    const QString shown = f.label->text();
    QVERIFY2(shown.endsWith(Ellipsis), qPrintable(shown));
    const QString kept = shown.chopped(1);
    // At least part of the text must be shown before the ellipsis.
    QVERIFY(!kept.isEmpty());
    // Cut only at the end: what is shown is a prefix of the result.
    QVERIFY(text.startsWith(kept));
    // The shown text, ellipsis included, needs no more than the label's height at its width.
    QVERIFY2(f.label->heightForWidth(f.label->width()) <= f.label->height(), qPrintable(shown));
    QCOMPARE(f.label->result(), text);
}

void TestResultLabel::showsWhatAFreshLabelShows_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // When true, result() is read between the two shows.
    QTest::addColumn<bool>("firstRead"); // the whole first result was asked for

    const QString sevens = QString("abcdefg ").repeated(2000);
    const QString emojis = QString::fromUtf8("😀 😀😀 ").repeated(400);
    // The "changed right after" case replaces the one character at index 519 and keeps the length
    // (16000).
    const std::tuple<const char *, QString, QString> cases[] = {
        {"a long result grows at its end", sevens, sevens + "Omega"},
        {"a long result grows at its start", sevens, "Omega " + sevens},
        {"changed right after the part laid out", sevens, sevens.left(519) + "X" + sevens.mid(520)},
        {"a long result shrinks", sevens, sevens.left(519)},
        {"a short result grows", "Mabem", "Mabem the Great"},
        {"a short result grows long", "Mabem", "Mabem " + sevens},
        {"a long result becomes short", sevens, "Mabem"},
        {"astral characters grow", emojis, emojis + "Omega"},
        {"to nothing", sevens, ""},
    };
    // Each case runs twice: once with the first result read before the second show, and once
    // without.
    for (const auto &[name, first, second] : cases) {
        QTest::addRow("%s", name) << first << second << false;
        QTest::addRow("%s, the first read", name) << first << second << true;
    }
}

// A label shows the same, whatever it showed before; and copying and screen
// readers have the new result whole, also when they had the one before.
void TestResultLabel::showsWhatAFreshLabelShows()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, firstRead);

    Fixture f(QSize(265, 25), 9.75);
    f.show(first);
    if (firstRead)
        QCOMPARE(f.label->result(), first);
    f.show(second);
    // A label that only ever showed `second` gives the text to expect.
    Fixture fresh(QSize(265, 25), 9.75);
    fresh.show(second);
    QCOMPARE(f.label->text(), fresh.label->text());
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.label);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), second);
    // An empty result leaves nothing to select, so the copy check is skipped.
    if (!second.isEmpty()) {
        // Cleared first, so that a value left over from an earlier row cannot pass.
        QApplication::clipboard()->clear();
        f.label->setSelection(0, int(f.label->text().size()));
        f.chooseFromMenu(QStringLiteral("copyResult"));
        QCOMPARE(QApplication::clipboard()->text(), second);
    }
}

void TestResultLabel::cutTextKeepsItsDirection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rightToLeft");

    const QString hebrew = QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd");
    // The shown part holds only dashes and spaces, which have no strong direction. isRightToLeft
    // can therefore only be true if the shown text carries the direction of the Hebrew text that
    // was cut off.
    QTest::newRow("Hebrew after what is shown") << QString("- ").repeated(100) + hebrew << true;
    QTest::newRow("Hebrew shown") << (hebrew + " ").repeated(20) << true;
    // The same layout in Latin script must stay left-to-right.
    QTest::newRow("Latin after what is shown") << QString("- ").repeated(100) + "Marble" << false;
}

void TestResultLabel::cutTextKeepsItsDirection()
{
    QFETCH(QString, text);
    QFETCH(bool, rightToLeft);

    Fixture f;
    f.show(text);
    const QString shown = f.label->text();
    QVERIFY(shown.contains(Ellipsis));
    QCOMPARE(shown.isRightToLeft(), rightToLeft);
    f.label->setSelection(0, int(shown.size()));
    f.chooseFromMenu(QStringLiteral("copyResult"));
    // Copying everything that is shown gives the whole text, not the cut one.
    QCOMPARE(QApplication::clipboard()->text(), text);
}

void TestResultLabel::copyGivesTheWholeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    // A length of -1 is turned into the shown length minus `start` at the setSelection call.
    QTest::addColumn<int>("length"); // -1: to the end of what is shown
    QTest::addColumn<QString>("copied");

    const QString longText = words(12);
    QTest::newRow("everything of a cut text") << longText << 0 << -1 << longText;
    // Index 6 is where "word1" starts; a selection that runs through the ellipsis copies the rest
    // of the whole text.
    QTest::newRow("from the middle through the ellipsis") << longText << 6 << -1 << longText.mid(6);
    // A selection that stops before the ellipsis copies only what it covers.
    QTest::newRow("a part before the ellipsis") << longText << 0 << 5 << QString("word0");
    QTest::newRow("everything of a whole text") << "Mabem" << 0 << -1 << "Mabem";
}

void TestResultLabel::copyGivesTheWholeText()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, copied);

    Fixture f;
    f.show(text);
    QApplication::clipboard()->clear();
    f.label->setSelection(start, length < 0 ? int(f.label->text().size()) - start : length);
    f.chooseFromMenu(QStringLiteral("copyResult"));
    QCOMPARE(QApplication::clipboard()->text(), copied);

    // The selection is cleared first, so that "select all" has to select the text itself.
    f.label->setSelection(0, 0);
    f.chooseFromMenu(QStringLiteral("selectAllResult"));
    QCOMPARE(f.label->selectedText(), f.label->text());
}

void TestResultLabel::accessibleNameIsTheWholeResult()
{
    Fixture f;
    const QString text = words(12);
    f.show(text);
    // Makes sure the text was cut, so the checks below tell the whole result from the shown text.
    QVERIFY(f.label->text() != text);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.label);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::StaticText);
    QCOMPARE(iface->text(QAccessible::Name), text);
    QCOMPARE(iface->text(QAccessible::Description), QString("The new name, unaltered."));
    // Made once for the result, however often it is read.
    QVERIFY(iface->text(QAccessible::Name).isSharedWith(f.label->result()));
}

QTEST_MAIN(TestResultLabel)
#include "tst_resultlabel.moc"
