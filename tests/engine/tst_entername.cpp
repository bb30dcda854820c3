/*
 * Checks enterName, which turns the text a user enters into the phase 1 name and fills the record
 * fields that show it. A data table pins the name that each sample text gives, covering case,
 * digits, sixes, spaces, characters beyond the Basic Multilingual Plane and markup. Each result
 * must also appear inside the "The ... Quarn" label. Other tests start from a record that already
 * has a suffix, prefix and after-title, to see which fields an entry replaces and which it keeps.
 * They also show how an empty entry differs from one that yields an empty name.
 */
#include "engine/namerecord.h"
#include "scriptedsource.h"

#include <QTest>

using namespace kvt;

namespace {

const QString Smile = QString::fromUtf8("\xF0\x9F\x98\x80");          // U+1F600, no case
const QString DeseretSmall = QString::fromUtf8("\xF0\x90\x90\xA8");   // U+10428
const QString DeseretCapital = QString::fromUtf8("\xF0\x90\x90\x80"); // U+10400

// A record as a user leaves it after a full round, so a test can see
// which parts of it an entry keeps.
NameRecord usedRecord()
{
    NameRecord r;
    enterName(r, U"Marble");
    ScriptedSource source;
    source.pushWord(Suffixes, U"tron");
    source.pushWord(Prefixes, U"Nova");
    source.pushWord(TitlesAfter, U"Avenger");
    // Words are drawn in the order pushed, so the prefix lands on the suffixed name before the
    // after-title is added.
    addSuffix(r, source);
    addPrefix(r, source);
    addTitleAfter(r, source);
    return r;
}

} // namespace

class TestEnterName : public QObject
{
    Q_OBJECT

private slots:
    void formulaGivesName_data();
    void formulaGivesName();
    void setsRecordAsShown();
    void emptyEntryKeepsAllButBaseString();
    void onlySixesGiveEmptyName();
    void secondEntryKeepsLaterPhases();
};

void TestEnterName::formulaGivesName_data()
{
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("name");

    // Castle and CASTLE give the same name, and digits become letters before the name is formed.
    QTest::newRow("Castle") << "Castle"
                            << "Catec";
    QTest::newRow("CASTLE") << "CASTLE"
                            << "Catec";
    QTest::newRow("Z3R0") << "Z3R0"
                          << "Zeooz";
    QTest::newRow("G8") << "G8"
                        << "Gaeeg";
    QTest::newRow("707") << "707"
                         << "Tott";
    QTest::newRow("mo 8") << "mo 8"
                          << "Moaem";
    QTest::newRow("x") << "x"
                       << "Xxx";
    QTest::newRow("Ox") << "Ox"
                        << "Oxxo";
    QTest::newRow("abc") << "abc"
                         << "Abca";
    QTest::newRow("abc d") << "abc d"
                           << "Ab-Da";
    QTest::newRow("a bcd") << "a bcd"
                           << "A-Cda";
    QTest::newRow("abc ") << "abc "
                          << "Ab--A";
    QTest::newRow("a b") << "a b"
                         << "A--Ba";
    // Sixes are dropped, so a text of only sixes gives an empty name.
    QTest::newRow("666") << "666"
                         << "";
    QTest::newRow("every digit") << "0123456789"
                                 << "Olego";
    QTest::newRow("Marble") << "Marble"
                            << "Mabem";
    QTest::newRow("Tiger") << "Tiger"
                           << "Tiert";

    // A text that begins with a space still gets a whole name.
    QTest::newRow("leading space") << " ab"
                                   << "--Ab-";
    QTest::newRow("leading space after deleted 6") << "6 ab"
                                                   << "--Ab-";
    // Spaces show as hyphens, so a single space fills all five places.
    QTest::newRow("single space") << " "
                                  << "-----";
    QTest::newRow("leading space, five long") << " abcd"
                                              << "-Acd-";

    // Length counts code points: the first letter here is one code point beyond ASCII, so the text
    // is four long.
    QTest::newRow("Uber counts four") << QString::fromUtf8("\xC3\x9C"
                                                           "ber")
                                      << QString::fromUtf8("\xC3\x9C"
                                                           "brr\xC3\xBC");
    QTest::newRow("sharp s stays") << QString::fromUtf8("\xC3\x9F"
                                                        "abc")
                                   << QString::fromUtf8("\xC3\x9F"
                                                        "acc\xC3\x9F");
    // Each of these characters takes two UTF-16 units but counts as one position, so the name is
    // five whole characters.
    QTest::newRow("astral at every picked position")
        << Smile + "b" + Smile + Smile + "e" + Smile << Smile + "b" + Smile + Smile + Smile;
    // Case mapping reaches beyond the Basic Multilingual Plane: the small letter is upper-cased at
    // the front and stays small at the end.
    QTest::newRow("astral letter is case-mapped") << DeseretSmall + "bcd" << DeseretCapital + "bdd" + DeseretSmall;
    QTest::newRow("astral single") << Smile << Smile + Smile + Smile;
    // Angle brackets and slashes are kept as plain characters.
    QTest::newRow("markup stays text") << "<b>x</b>"
                                       << "<bx><";
}

void TestEnterName::formulaGivesName()
{
    QFETCH(QString, entered);
    QFETCH(QString, name);
    NameRecord r;
    enterName(r, u32(entered));
    QCOMPARE(qs(r.phase1Name), name);
    // The label wraps the name, so an empty name leaves two spaces between the words.
    QCOMPARE(qs(r.lblQuarnName1), "The " + name + " Quarn");
}

void TestEnterName::setsRecordAsShown()
{
    NameRecord r;
    enterName(r, U"Z3R0");

    NameRecord expected;
    expected.baseString = U"Z3R0";
    expected.phase1Name = expected.phase2Name = expected.phase5Name = U"Zeooz";
    expected.lblOriginal = U"Z3R0";
    expected.lblQuarnName1 = U"The Zeooz Quarn";
    expected.lblPhase2 = U"Zeooz";
    // Comparing whole records also shows that the phase 3 and 4 fields, lblPhase5 and
    // theTitleAdded stay at their defaults.
    QVERIFY(r == expected);
}

void TestEnterName::emptyEntryKeepsAllButBaseString()
{
    NameRecord r = usedRecord();
    NameRecord expected = r;
    expected.baseString.clear();

    // An empty text acts as a cancelled entry: only baseString is cleared, and every name and
    // label keeps its value.
    enterName(r, U"");
    QVERIFY(r == expected);
    QCOMPARE(qs(r.lblOriginal), QString("Marble"));
}

void TestEnterName::onlySixesGiveEmptyName()
{
    NameRecord r = usedRecord();
    // Unlike an empty text, a text that reduces to nothing still replaces baseString, the names
    // and their labels.
    enterName(r, U"666");
    QCOMPARE(qs(r.baseString), QString("666"));
    QVERIFY(r.phase1Name.empty());
    QVERIFY(r.phase2Name.empty());
    QVERIFY(r.phase5Name.empty());
    QVERIFY(r.lblPhase2.empty());
    QCOMPARE(qs(r.lblOriginal), QString("666"));
    QCOMPARE(qs(r.lblQuarnName1), QString("The  Quarn"));
}

void TestEnterName::secondEntryKeepsLaterPhases()
{
    NameRecord r = usedRecord();
    const NameRecord before = r;
    enterName(r, U"Tiger");

    // Phases 1, 2 and 5 take the new name. Phases 3 and 4, their labels, lblPhase5 and the title
    // flag stay, so lblPhase5 no longer matches phase5Name.
    QCOMPARE(qs(r.phase1Name), QString("Tiert"));
    QCOMPARE(qs(r.phase2Name), QString("Tiert"));
    QCOMPARE(qs(r.phase5Name), QString("Tiert"));
    QVERIFY(r.phase3Name == before.phase3Name);
    QVERIFY(r.phase4Name == before.phase4Name);
    QVERIFY(r.lblPhase3 == before.lblPhase3);
    QVERIFY(r.lblPhase4 == before.lblPhase4);
    QVERIFY(r.lblPhase5 == before.lblPhase5);
    QCOMPARE(r.theTitleAdded, true);
}

QTEST_APPLESS_MAIN(TestEnterName)
#include "tst_entername.moc"
