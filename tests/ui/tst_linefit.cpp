/*
 * Tests the helpers that decide how much of a result text a fixed-size label can show.
 * laidOutLength chooses how much of a long text to lay out, keptLength keeps the whole lines that
 * fit, cutLength trims against a caller's fit test before an ellipsis, and direction reports a
 * text's first strong letter. The local Box mimics a result label, so each test can measure the
 * kept text itself with a real QLabel and QTextLayout. Lengths are counted in code points of
 * UTF-32 text, while the fit tests see UTF-16 QStrings.
 */
#include "ui/linefit.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextLayout>

using namespace kvt;

namespace {

const QString Ellipsis(QChar(0x2026));

// A box as the window's result labels have them: its size in pixels and
// Arial at `points`.
struct Box
{
    QSize size;
    QFont font;

    Box(QSize size, qreal points) : size(size), font(QStringLiteral("Arial")) { font.setPointSizeF(points); }

    // Whether `text` fits, as a selectable, word-wrapping label lays it out.
    bool fits(const QString &text) const
    {
        QLabel label;
        label.setTextFormat(Qt::PlainText);
        label.setTextInteractionFlags(Qt::TextSelectableByMouse);
        label.setWordWrap(true);
        label.setFont(font);
        label.setText(text);
        // heightForWidth gives the height the wrapped text needs at the box's width. The text fits
        // when that height is no greater than the box's.
        return label.heightForWidth(size.width()) <= size.height();
    }
    linefit::FitTest fitTest() const
    {
        // The lambda captures this, so the Box must outlive the returned fit test. Each test keeps
        // its Box on the stack for the whole call.
        return [this](const QString &text) { return fits(text); };
    }

    // How `text` wraps in the box: the number of lines, those that fit its
    // height, and the widest.
    struct Lines
    {
        int count = 0;
        int fitting = 0;
        qreal widest = 0;
    };
    Lines lines(QString text) const
    {
        // Line feeds become QChar::LineSeparator so that QTextLayout breaks the line there, as the
        // label does for a line feed.
        text.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        Lines result;
        qreal y = 0;
        layout.beginLayout();
        // Every line gets the full box width. y is the running bottom edge, so fitting counts the
        // lines whose bottom lies within the box height. Natural widths are kept, so a word too
        // long for the width shows up as widest exceeding the box.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(size.width());
            y += line.height();
            ++result.count;
            if (y <= size.height())
                ++result.fitting;
            result.widest = qMax(result.widest, line.naturalTextWidth());
        }
        layout.endLayout();
        return result;
    }
};

// Pixel sizes of the window's result labels: the phase labels, lblOriginal and lblPhase5, as
// checked in tst_mainwindow.
const QSize PhaseBox(113, 25);
const QSize BaseBox(265, 25);
const QSize Phase5Box(353, 41);

QString words(int count)
{
    // Gives count distinct words joined by single spaces, e.g. words(3) is "word0 word1 word2".
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("word%1").arg(i);
    return list.join(u' ');
}

Text text32(const QString &text)
{
    // In UTF-32 each emoji is one unit where a QString holds two, so cut lengths here count code
    // points.
    return text.toStdU32String();
}

} // namespace

class TestLineFit : public QObject
{
    Q_OBJECT

private slots:
    void keepsAllOfATextThatFits_data();
    void keepsAllOfATextThatFits();
    void keepsTheWholeLinesThatFit_data();
    void keepsTheWholeLinesThatFit();
    void cutFollowsTheFitTest_data();
    void cutFollowsTheFitTest();
    void laysOutOnlyTheStartOfALongText_data();
    void laysOutOnlyTheStartOfALongText();
    void findsTheDirectionOfTheFirstStrongLetter_data();
    void findsTheDirectionOfTheFirstStrongLetter();
};

void TestLineFit::keepsAllOfATextThatFits_data()
{
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("empty") << "";
    QTest::newRow("a name") << "The Mabem Quarn";
    QTest::newRow("two lines") << "Lord Novamaoemtron";
    QTest::newRow("ends in an ellipsis of its own") << "Mabem…";
    // clang-format on
}

void TestLineFit::keepsAllOfATextThatFits()
{
    QFETCH(QString, text);
    const Box box(PhaseBox, 8.25);
    int asked = 0;
    const Text t = text32(text);
    // This fit test counts its calls and always answers no. The comma expression bumps asked and
    // then yields false, so any call would have shortened the result.
    const std::size_t kept = linefit::keptLength(t, box.font, box.size, [&](const QString &) { return ++asked, false; });
    QCOMPARE(kept, t.size());
    // A text that fits is left to the widget's own layout to confirm.
    QCOMPARE(asked, 0);
}

void TestLineFit::keepsTheWholeLinesThatFit_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("a phase box") << PhaseBox << 8.25 << words(12);
    QTest::newRow("the base string box") << BaseBox << 9.75 << words(30);
    QTest::newRow("forty titles in Phase 5") << Phase5Box << 8.25 << "Lord Sir Captain " + words(40) + " the Avenger";
    QTest::newRow("line feeds") << PhaseBox << 8.25 << "a\nb\nc\nd";
    QTest::newRow("one long word, then words") << PhaseBox << 8.25 << QString(60, u'x') + " " + words(10);
    QTest::newRow("past the first cut") << BaseBox << 9.75 << QString("abcdefg ").repeated(2000);
    QTest::newRow("astral characters") << PhaseBox << 8.25 << QString::fromUtf8("😀 😀😀 ").repeated(40);
    // clang-format on
}

void TestLineFit::keepsTheWholeLinesThatFit()
{
    QFETCH(QSize, size);
    QFETCH(qreal, points);
    QFETCH(QString, text);

    const Box box(size, points);
    const Text t = text32(text);
    // Only the laid-out start of the text is offered to keptLength, but kept is then checked
    // against the full text's length.
    const TextView part = TextView(t).substr(0, linefit::laidOutLength(t, box.font, box.size));
    const std::size_t kept = linefit::keptLength(part, box.font, box.size, box.fitTest());
    // Every row overflows its box, so something must be kept and not all of it.
    QVERIFY2(kept > 0 && kept < t.size(), qPrintable(QString::number(kept)));
    const QString shown = QString::fromStdU32String(t.substr(0, kept)) + Ellipsis;
    QVERIFY2(box.fits(shown), qPrintable(shown));
    // chopped(1) drops the ellipsis. The character before it must not be whitespace, so a trailing
    // space is never kept.
    QVERIFY2(!shown.chopped(1).back().isSpace(), qPrintable(shown));
    // No line that fits is left empty, and none is cut off at the right.
    const Box::Lines shownLines = box.lines(shown);
    // The shown text wraps to as many lines as the full text had fitting lines, so no line that
    // fits is wasted.
    QCOMPARE(shownLines.count, box.lines(text).fitting);
    QVERIFY2(shownLines.widest <= size.width(), qPrintable(shown));
}

void TestLineFit::cutFollowsTheFitTest_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("units"); // the longest text, "…" included, that fits
    QTest::addColumn<QString>("kept");
    // clang-format off
    QTest::newRow("no space before the ellipsis") << "Mabem the Great the Wise" << 11 << "Mabem the";
    // "Cafe" plus U+0301 plus "…" is 6 units. Cutting between e and its mark is refused, so "Caf…"
    // (4) is kept within the limit of 5.
    QTest::newRow("a mark stays with its letter") << "Cafe\u0301 noir" << 5 << "Caf";
    // The fit test counts UTF-16 units, where the emoji is 2: "ab😀…" is 5 and fails at 4, so the
    // cut falls before the whole emoji rather than inside it.
    QTest::newRow("an emoji is not split") << "ab😀cd" << 4 << "ab";
    // "😀😀…" is 5 UTF-16 units and fits, while the kept length counts each emoji as one code point
    // of t.
    QTest::newRow("emojis count as one each") << "😀😀 abc def" << 5 << "😀😀";
    // Even a lone "…" is 1 unit and fails at 0, so nothing is kept.
    QTest::newRow("nothing fits") << "Mabem the Great" << 0 << "";
    // clang-format on
}

void TestLineFit::cutFollowsTheFitTest()
{
    QFETCH(QString, text);
    QFETCH(int, units);
    QFETCH(QString, kept);

    const Box box(Phase5Box, 8.25);
    const Text t = text32(text);
    QStringList asked;
    const std::size_t length = linefit::cutLength(t, box.font, box.size, [&](const QString &shown) {
        asked << shown;
        return shown.size() <= units;
    });
    QCOMPARE(QString::fromStdU32String(t.substr(0, length)), kept);
    // Every text offered to the fit test is a prefix of the input followed by an ellipsis.
    for (const QString &shown : asked)
        QVERIFY2(shown.endsWith(Ellipsis) && text.startsWith(shown.chopped(1)), qPrintable(shown));
}

void TestLineFit::laysOutOnlyTheStartOfALongText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("laidOut");

    // "abcdefg " repeats: the first space at or past 512 is at 519.
    const QString sevens = QString("abcdefg ").repeated(12500);
    // clang-format off
    QTest::newRow("short is whole") << sevens.left(100) << 100;
    // A text of exactly 512 units is laid out whole.
    QTest::newRow("at the first cut is whole") << sevens.left(512) << 512;
    QTest::newRow("long is cut at a space") << sevens << 519;
    // With no space to cut at, all 100000 units are laid out.
    QTest::newRow("one word is never cut") << QString(100000, u'x') << 100000;
    // Five thousand "- " pairs have no strong letter, and all 10000 units are laid out.
    QTest::newRow("no letter that sets a direction") << QString("- ").repeated(5000) << 10000;
    // The part up to the first space past 512 is one word on one line; the
    // next ends at the first space past 2048, at 2052.
    QTest::newRow("a part that stays in the box grows") << QString(1500, u'x') + QString(" abcdefg").repeated(2000) << 2052;
    // clang-format on
}

void TestLineFit::laysOutOnlyTheStartOfALongText()
{
    QFETCH(QString, text);
    QFETCH(int, laidOut);
    // All rows use the base-string box at 9.75 pt, so the row whose first part stays in the box
    // depends on that size.
    const Box box(BaseBox, 9.75);
    QCOMPARE(linefit::laidOutLength(text32(text), box.font, box.size), std::size_t(laidOut));
}

void TestLineFit::findsTheDirectionOfTheFirstStrongLetter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<linefit::Direction>("direction");
    using D = linefit::Direction;
    // clang-format off
    QTest::newRow("Latin") << "Mabem" << D::LeftToRight;
    // Digits and spaces do not decide the direction, so the Hebrew letters after them give
    // right-to-left.
    QTest::newRow("Hebrew after digits") << "12 \u05e9\u05dc\u05d5\u05dd" << D::RightToLeft;
    QTest::newRow("Arabic") << "\u0645\u0631\u062d\u0628\u0627" << D::RightToLeft;
    // U+2067 opens a right-to-left isolate and U+2069 closes it. The Hebrew inside is passed over,
    // so the Latin "abc" decides.
    QTest::newRow("Hebrew in an isolate, then Latin") << "\u2067\u05e9\u05dc\u05d5\u05dd\u2069 abc" << D::LeftToRight;
    // Without any strong letter the result is Neutral, as it is for the empty text below.
    QTest::newRow("hyphens and digits") << "- 12 -" << D::Neutral;
    QTest::newRow("empty") << "" << D::Neutral;
    // clang-format on
}

void TestLineFit::findsTheDirectionOfTheFirstStrongLetter()
{
    QFETCH(QString, text);
    QFETCH(linefit::Direction, direction);
    QCOMPARE(linefit::direction(text32(text)), direction);
}

QTEST_MAIN(TestLineFit)
#include "tst_linefit.moc"
