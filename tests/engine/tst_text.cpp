/*
 * Table-driven Qt tests for the engine's std::u32string helpers. Each _data slot declares columns
 * and adds rows, and QTest runs the slot of the same name once per row, reading the columns back
 * with QFETCH. Inputs are written as QString and turned into a std::u32string by u32 before each
 * call, so every position and count the helpers see is in characters, not UTF-16 units. The groups
 * cover taking part of a string, replacing in one pass, and case mapping that keeps the length.
 */
#include "engine/text.h"
#include "scriptedsource.h"

#include <QTest>

using namespace kvt;

class TestText : public QObject
{
    Q_OBJECT

private slots:
    void leftRightMid_data();
    void leftRightMid();
    void replaceAllScansOnce_data();
    void replaceAllScansOnce();
    void caseMappingIsOneToOne_data();
    void caseMappingIsOneToOne();
};

void TestText::leftRightMid_data()
{
    // func chooses the helper called below: left, right, mid with a count, or midall, which calls
    // midText with a position only. p matters only to the two mid forms, and midall ignores n.
    QTest::addColumn<QString>("func");
    QTest::addColumn<QString>("s");
    QTest::addColumn<int>("p");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");

    // left takes the first n characters. A count of 0 or below gives an empty string, and a count
    // past the end gives the whole string.
    QTest::newRow("left 0") << "left"
                            << "abc" << 0 << 0 << "";
    QTest::newRow("left 2") << "left"
                            << "abc" << 0 << 2 << "ab";
    QTest::newRow("left past end") << "left"
                                   << "abc" << 0 << 9 << "abc";
    QTest::newRow("left negative") << "left"
                                   << "abc" << 0 << -1 << "";
    QTest::newRow("left of empty") << "left"
                                   << "" << 0 << 1 << "";
    QTest::newRow("right 0") << "right"
                             << "abc" << 0 << 0 << "";
    QTest::newRow("right 2") << "right"
                             << "abc" << 0 << 2 << "bc";
    QTest::newRow("right past end") << "right"
                                    << "abc" << 0 << 9 << "abc";
    QTest::newRow("right negative is empty") << "right"
                                             << "abc" << 0 << -1 << "";
    // Positions count from 1: from position 2 of abcde, 3 characters give bcd.
    QTest::newRow("mid inside") << "mid"
                                << "abcde" << 2 << 3 << "bcd";
    // Position 3 of abc is its last character, so a count of 5 stops at the end and yields c.
    // Position 4 lies past the end and yields an empty string, as does any position into an empty
    // string.
    QTest::newRow("mid runs off end") << "mid"
                                      << "abc" << 3 << 5 << "c";
    QTest::newRow("mid past end") << "mid"
                                  << "abc" << 4 << 1 << "";
    QTest::newRow("mid of empty") << "mid"
                                  << "" << 2 << 1 << "";
    // midall keeps everything from position p on. Position 2 of abcde gives bcde, and position 2
    // of a one-character string gives an empty string.
    QTest::newRow("mid to end") << "midall"
                                << "abcde" << 2 << 0 << "bcde";
    QTest::newRow("mid to end past end") << "midall"
                                         << "a" << 2 << 0 << "";
    // Counted in characters: Ü and an astral emoji are one each.
    QTest::newRow("left astral") << "left" << QString::fromUtf8("\xF0\x9F\x98\x80x") << 0 << 1
                                 << QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("right Über") << "right"
                                << QString::fromUtf8("\xC3\x9C"
                                                     "ber")
                                << 0 << 4
                                << QString::fromUtf8("\xC3\x9C"
                                                     "ber");
    // After the leading a, position 2 is the astral character, which QString holds as two UTF-16
    // units. A count of 1 must return both units together, so a helper that counted units would
    // split it and fail.
    QTest::newRow("mid astral") << "mid"
                                << QString::fromUtf8("a\xF0\x9F\x98\x80"
                                                     "b")
                                << 2 << 1 << QString::fromUtf8("\xF0\x9F\x98\x80");
}

void TestText::leftRightMid()
{
    QFETCH(QString, func);
    QFETCH(QString, s);
    QFETCH(int, p);
    QFETCH(int, n);
    QFETCH(QString, expected);

    const std::u32string text = u32(s);
    std::u32string got;
    if (func == "left")
        got = leftText(text, n);
    else if (func == "right")
        got = rightText(text, n);
    else if (func == "mid")
        got = midText(text, p, n);
    else
        got = midText(text, p);
    QCOMPARE(qs(got), expected);
}

void TestText::replaceAllScansOnce_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("with");
    QTest::addColumn<QString>("expected");

    QTest::newRow("every occurrence") << "a/b/c"
                                      << "/"
                                      << "_"
                                      << "a_b_c";
    QTest::newRow("case sensitive") << "aAa"
                                    << "a"
                                    << "x"
                                    << "xAx";
    // The scan resumes after the inserted text, so replacing a by aa in aa gives aaaa and never
    // matches inside a replacement.
    QTest::newRow("replacement not rescanned") << "aa"
                                               << "a"
                                               << "aa"
                                               << "aaaa";
    // Matches do not overlap: aa matches at the start of aaa and leaves one a, so the result is ba
    // rather than bb.
    QTest::newRow("left to right, no overlap") << "aaa"
                                               << "aa"
                                               << "b"
                                               << "ba";
    // An empty replacement deletes every match: 6a66 loses all three 6s and leaves a.
    QTest::newRow("deletion") << "6a66"
                              << "6"
                              << ""
                              << "a";
    QTest::newRow("nothing found") << "abc"
                                   << "z"
                                   << "y"
                                   << "abc";
    // An empty find returns the input unchanged instead of matching between every pair of
    // characters.
    QTest::newRow("empty find changes nothing") << "abc"
                                                << ""
                                                << "y"
                                                << "abc";
}

void TestText::replaceAllScansOnce()
{
    QFETCH(QString, s);
    QFETCH(QString, find);
    QFETCH(QString, with);
    QFETCH(QString, expected);
    QCOMPARE(qs(replaceAll(u32(s), u32(find), u32(with))), expected);
}

void TestText::caseMappingIsOneToOne_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("up");
    QTest::addColumn<QString>("low");

    QTest::newRow("ascii") << "aBc-1 "
                           << "ABC-1 "
                           << "abc-1 ";
    QTest::newRow("umlaut") << QString::fromUtf8("\xC3\xBC\xC3\x9C") << QString::fromUtf8("\xC3\x9C\xC3\x9C")
                            << QString::fromUtf8("\xC3\xBC\xC3\xBC");
    // ß has no one-character upper case; it must not become "SS".
    QTest::newRow("sharp s keeps length")
        << QString::fromUtf8("\xC3\x9F") << QString::fromUtf8("\xC3\x9F") << QString::fromUtf8("\xC3\x9F");
    QTest::newRow("greek") << QString::fromUtf8("\xCE\xA3\xCF\x83") << QString::fromUtf8("\xCE\xA3\xCE\xA3")
                           << QString::fromUtf8("\xCF\x83\xCF\x83");
    // The astral row checks that both mappings reach letters outside the Basic Multilingual Plane,
    // each still one element of the u32string.
    QTest::newRow("astral letters") << QString::fromUtf8("\xF0\x90\x90\x80\xF0\x90\x90\xA8")
                                    << QString::fromUtf8("\xF0\x90\x90\x80\xF0\x90\x90\x80")
                                    << QString::fromUtf8("\xF0\x90\x90\xA8\xF0\x90\x90\xA8");
}

void TestText::caseMappingIsOneToOne()
{
    QFETCH(QString, s);
    QFETCH(QString, up);
    QFETCH(QString, low);
    const std::u32string text = u32(s);
    QCOMPARE(qs(upper(text)), up);
    QCOMPARE(qs(lower(text)), low);
    // Sizes are compared on the u32strings themselves, so the one-to-one rule is checked directly
    // and not only through the expected text.
    QCOMPARE(upper(text).size(), text.size());
    QCOMPARE(lower(text).size(), text.size());
}

QTEST_APPLESS_MAIN(TestText)
#include "tst_text.moc"
