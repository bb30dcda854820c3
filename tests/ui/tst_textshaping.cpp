// How a box shapes its text, on plain strings: the user's parts that the
// marks U+2068 and U+2069 set apart, where breaks may go and how a name is
// cut.

#include "ui/textshaping.h"

#include <QTest>

using namespace kvt;
using namespace kvt::textshaping;

namespace {

// The first strong isolate mark, which opens a user's part.
const QString Fsi(QChar(0x2068));
// The pop directional isolate mark, which closes a user's part.
const QString Pdi(QChar(0x2069));
// Zero-width space: the break opportunity the shaping functions insert.
const QString Zwsp(QChar(0x200B));

// A piece that is the user's own, that is, text between the marks.
Piece own(const QString &text)
{
    return {text, true};
}
// A piece of the box's own words, outside any user's part.
Piece box(const QString &text)
{
    return {text, false};
}

} // namespace

// Registered so that a list of pieces can be a test data column and be read back by QFETCH.
Q_DECLARE_METATYPE(QList<kvt::textshaping::Piece>)

class TestTextShaping : public QObject
{
    Q_OBJECT

private slots:
    void splitsTheUsersPartsFromTheBoxsWords_data();
    void splitsTheUsersPartsFromTheBoxsWords();
    void breaksOnlyWhereItMust_data();
    void breaksOnlyWhereItMust();
    void cutsInTheMiddleBetweenCharacters_data();
    void cutsInTheMiddleBetweenCharacters();
    void shapesOnlyTheUsersPartsAndLongWords_data();
    void shapesOnlyTheUsersPartsAndLongWords();
};

void TestTextShaping::splitsTheUsersPartsFromTheBoxsWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Piece>>("parts");
    // The length of the longest user's part, for example 9 for "/home/ann".
    QTest::addColumn<qsizetype>("longest");
    // clang-format off
    QTest::newRow("no user's part") << "Are you sure?" << QList<Piece>{box("Are you sure?")} << qsizetype(0);
    QTest::newRow("two parts") << "Put " + Fsi + "a.txt" + Pdi + " in " + Fsi + "/home/ann" + Pdi + "." << QList<Piece>{box("Put "), own("a.txt"), box(" in "), own("/home/ann"), box(".")} << qsizetype(9);
    // Only the outer marks split the text; the inner pair stays inside the part, giving a length
    // of 5.
    QTest::newRow("marks inside a part are the user's own") << Fsi + "x" + Fsi + "y" + Pdi + "z" + Pdi << QList<Piece>{own("x" + Fsi + "y" + Pdi + "z")} << qsizetype(5);
    QTest::newRow("a part left open runs to the end") << "in " + Fsi + "/home/ann" << QList<Piece>{box("in "), own("/home/ann")} << qsizetype(9);
    // Marks with nothing between them still make a piece, an empty one, and the longest part is
    // then 0.
    QTest::newRow("an empty part") << "a" + Fsi + Pdi + "b" << QList<Piece>{box("a"), own(""), box("b")} << qsizetype(0);
    // An end mark with no open mark before it stays in the box's text.
    QTest::newRow("a stray end mark is the box's") << "a" + Pdi + "b" << QList<Piece>{box("a" + Pdi + "b")} << qsizetype(0);
    // clang-format on
}

void TestTextShaping::splitsTheUsersPartsFromTheBoxsWords()
{
    QFETCH(QString, text);
    QFETCH(QList<Piece>, parts);
    QFETCH(qsizetype, longest);
    QCOMPARE(pieces(text), parts);
    QCOMPARE(longestUsersPart(text), longest);
    // Removing the marks must give the same text as the pieces joined in order.
    QString joined;
    for (const Piece &part : parts)
        joined += part.text;
    QCOMPARE(withoutMarks(text), joined);
}

void TestTextShaping::breaksOnlyWhereItMust_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("anywhere");
    QTest::addColumn<QString>("longWords");
    const QString face = QString::fromUtf8("😀");
    const QString accented = QStringLiteral("e\u0301");
    // Words of 24 and 25 characters sit on either side of the length at which a word counts as
    // long.
    const QString word24(24, u'w');
    const QString word25(25, u'w');
    // The 25-character word with a zero-width space between each pair of letters.
    const QString broken25 = QStringList(QList<QString>(25, "w")).join(Zwsp);
    // clang-format off
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("one letter") << "a" << "a" << "a";
    QTest::newRow("letters") << "abc" << "a" + Zwsp + "b" + Zwsp + "c" << "abc";
    QTest::newRow("never between the halves of a character") << face + face << face + Zwsp + face << face + face;
    QTest::newRow("never before a combining accent") << accented + accented << accented + Zwsp + accented << accented + accented;
    // breakableAnywhere puts a break between every pair of characters, the space included, while
    // the 24-character word is left whole by withLongWordsBreakable.
    QTest::newRow("a word of 24 is not long") << word24 + " x" << QStringList(QList<QString>(24, "w")).join(Zwsp) + Zwsp + " " + Zwsp + "x" << word24 + " x";
    // A null `anywhere` skips the breakableAnywhere check; the short words and the line break are
    // left as they are.
    QTest::newRow("a word of 25 is") << "see " + word25 + "\nnow" << QString() << "see " + broken25 + "\nnow";
    // clang-format on
}

void TestTextShaping::breaksOnlyWhereItMust()
{
    QFETCH(QString, text);
    QFETCH(QString, anywhere);
    QFETCH(QString, longWords);
    if (!anywhere.isNull())
        QCOMPARE(breakableAnywhere(text), anywhere);
    QCOMPARE(withLongWordsBreakable(text), longWords);
}

void TestTextShaping::cutsInTheMiddleBetweenCharacters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qsizetype>("keep");
    QTest::addColumn<QString>("shortened");
    const QString face = QString::fromUtf8("😀");
    const QString accented = QStringLiteral("e\u0301");
    // clang-format off
    QTest::newRow("short enough") << "Marble.txt" << qsizetype(10) << "Marble.txt";
    // A keep of -1 keeps the whole name, however long.
    QTest::newRow("all of it") << QString(100, u'a') << qsizetype(-1) << QString(100, u'a');
    // Keep 64 gives 32 characters before the ellipsis and 31 after it, 64 in all.
    QTest::newRow("cut in the middle") << QString(50, u'a') + QString(50, u'b') << qsizetype(64) << QString(32, u'a') + Ellipsis + QString(31, u'b');
    // Each face is two UTF-16 units: 16 faces, the ellipsis and 15 faces make 63 units, and no
    // pair is split.
    QTest::newRow("never between the halves of a character") << face.repeated(100) << qsizetype(64) << face.repeated(16) + Ellipsis + face.repeated(15);
    // Each accented letter is two units and is kept whole: 16, the ellipsis and 16 make 65 units
    // for a keep of 67.
    QTest::newRow("never before a combining accent") << accented.repeated(100) << qsizetype(67) << accented.repeated(16) + Ellipsis + accented.repeated(16);
    // clang-format on
}

void TestTextShaping::cutsInTheMiddleBetweenCharacters()
{
    QFETCH(QString, name);
    QFETCH(qsizetype, keep);
    QFETCH(QString, shortened);
    QCOMPARE(shortenedInTheMiddle(name, keep), shortened);
}

void TestTextShaping::shapesOnlyTheUsersPartsAndLongWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("keep");
    QTest::addColumn<bool>("breakAnywhere");
    QTest::addColumn<QString>("shaped");
    const QString name = QString(20, u'a') + QString(20, u'z');
    const QString address = "https://example.org/" + QString(10, u'p');
    const QString text = "Saved " + Fsi + name + Pdi + " to " + address + ".";
    // Splitting on an empty string gives each character alone, and these are joined with
    // zero-width spaces.
    const auto broken = [](const QString &s) { return QStringList(s.split(QString(), Qt::SkipEmptyParts)).join(Zwsp); };
    // clang-format off
    QTest::newRow("as given") << text << qsizetype(-1) << false << text;
    // Only the user's part is shortened, to 8 + 1 + 7 = 16 characters; the address outside the
    // marks stays whole.
    QTest::newRow("shortened") << text << qsizetype(16) << false << "Saved " + Fsi + QString(8, u'a') + Ellipsis + QString(7, u'z') + Pdi + " to " + address + ".";
    // The 40-character name and the 31-character address with its full stop are long words, so
    // they become breakable; "Saved" and "to" do not.
    QTest::newRow("breakable") << text << qsizetype(-1) << true << "Saved " + Fsi + broken(name) + Pdi + " to " + broken(address + ".") ;
    QTest::newRow("shortened and breakable") << text << qsizetype(16) << true << "Saved " + Fsi + broken(QString(8, u'a') + Ellipsis + QString(7, u'z')) + Pdi + " to " + broken(address + ".");
    // With no long word and no user's part, breakAnywhere changes nothing.
    QTest::newRow("short words stay whole") << "Are you sure?" << qsizetype(16) << true << "Are you sure?";
    // clang-format on
}

void TestTextShaping::shapesOnlyTheUsersPartsAndLongWords()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, keep);
    QFETCH(bool, breakAnywhere);
    QFETCH(QString, shaped);
    QCOMPARE(textshaping::shaped(text, keep, breakAnywhere), shaped);
}

QTEST_MAIN(TestTextShaping)
#include "tst_textshaping.moc"
