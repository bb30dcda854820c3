/*
 * Drives each phase operation on a NameRecord with scripted words, then checks the names, labels,
 * title flag and display reports it leaves. Phase 2 holds the vowel-edited name, phase 3 the name
 * with a suffix built from phase 2, phase 4 the prefixed name built from phase 3, and phase 5 the
 * running name that titles build on. The lbl fields hold the text shown for each phase.
 * workedSequence steps one record through eighteen operations from a table. The other tests
 * isolate single rules: values taken per operation, results on an empty record, what each reset
 * falls back to, and which display texts each operation reports.
 */
#include "engine/namerecord.h"
#include "records.h"
#include "scriptedsource.h"

#include <QTest>
#include <functional>

using namespace kvt;

class TestPhases : public QObject
{
    Q_OBJECT

private slots:
    void addVowelPlacesVowel_data();
    void addVowelPlacesVowel();
    void workedSequence();
    void drawingOperationsTakeOneValueEach_data();
    void drawingOperationsTakeOneValueEach();
    void emptyRecordGivesBareWords();
    void resetPhase2LeavesRunningName();
    void prefixBuildsOnSuffixAfterPhase2Reset();
    void resetPhase5WithoutPrefixEmptiesPhase5();
    void titlesStackAndBeforeIsNotFirst();
    void vowelOverHyphenAndSameVowel();
    void flushRestoresStartButNotSource();
    void operationReportsTheDisplayTextsItSet_data();
    void operationReportsTheDisplayTextsItSet();
};

void TestPhases::addVowelPlacesVowel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("expected");

    const QStringList names{"Mabem", "Oxxo", "Kkk", ""};
    const QList<QStringList> results{
        {"Eabem", "Mebem", "Maeem", "Mabem", "Mabee"},
        {"EOxxo", "Oexxo", "Oxexo", "Oxxeo", "Oxxoe"},
        {"EKkk", "KeKkk", "Kkekk", "Kkkek", "Kkke"},
        {"E", "e", "e", "e", "e"},
    };
    // Results line up with names by index, one per position 1 to 5. For Mabem the vowel replaces
    // the letter at k and is upper-cased at 1. For the four-letter Oxxo it is inserted before
    // position k, and 5 appends.
    for (int row = 0; row < names.size(); ++row) {
        for (int k = 1; k <= 5; ++k) {
            // An empty name is labelled "empty" so the row tag is never blank.
            const QString label = (names[row].isEmpty() ? QString("empty") : names[row]) + " at " + QString::number(k);
            QTest::newRow(qPrintable(label)) << names[row] << k << results[row][k - 1];
        }
    }
    // A name longer than five keeps only its ends.
    QTest::newRow("seven long at 3") << "Abcdefg" << 3 << "Abefg";
}

void TestPhases::addVowelPlacesVowel()
{
    QFETCH(QString, name);
    QFETCH(int, k);
    QFETCH(QString, expected);

    NameRecord r;
    r.phase2Name = u32(name);
    // lblPhase5 is preset to see that addVowel updates phase5Name without touching its label.
    r.lblPhase5 = U"kept";
    ScriptedSource source;
    source.pushWord(Vowels, U"e");
    addVowel(r, k, source);

    QCOMPARE(qs(r.phase2Name), expected);
    QCOMPARE(qs(r.lblPhase2), expected);
    QCOMPARE(qs(r.phase5Name), expected);
    QCOMPARE(qs(r.lblPhase5), QString("kept"));
    // One word was scripted, so the vowel draw must take exactly one value.
    QCOMPARE(source.taken(), 1);
}

void TestPhases::workedSequence()
{
    enum Op { Vowel3, Vowel5, Suffix, Prefix, Before, After, Reset5, Reset2, EnterTiger, Flush };
    // Each step gives an operation and the word scripted for it, null where nothing is drawn. It
    // then gives the expected phase 2 to 5 names, theTitleAdded and lblPhase5 after it.
    struct Step
    {
        Op op;
        const char32_t *word;
        const char *p2, *p3, *p4, *p5;
        bool flag;
        const char *lbl5;
    };
    // Steps 5 and 6 show that only the first after-title adds "the". Step 7 puts the phase 2 name
    // into phase 5 but leaves lblPhase5. Step 9 makes phase 5 the phase 4 name and clears the
    // flag. The flag, set again at step 11 and kept through the Tiger entry, makes step 14 omit
    // "the".
    const Step steps[] = {
        {Vowel3, U"o", "Maoem", "", "", "Maoem", false, ""},
        {Suffix, U"tron", "Maoem", "Maoemtron", "", "Maoemtron", false, ""},
        {Prefix, U"Nova", "Maoem", "Maoemtron", "Novamaoemtron", "Novamaoemtron", false, ""},
        {Before, U"Lord", "Maoem", "Maoemtron", "Novamaoemtron", "Lord Novamaoemtron", false, "Lord Novamaoemtron"},
        {After, U"Avenger", "Maoem", "Maoemtron", "Novamaoemtron", "Lord Novamaoemtron the Avenger", true,
         "Lord Novamaoemtron the Avenger"},
        {After, U"Omega", "Maoem", "Maoemtron", "Novamaoemtron", "Lord Novamaoemtron the Avenger Omega", true,
         "Lord Novamaoemtron the Avenger Omega"},
        {Vowel5, U"y", "Maoey", "Maoemtron", "Novamaoemtron", "Maoey", true, "Lord Novamaoemtron the Avenger Omega"},
        {After, U"Thief", "Maoey", "Maoemtron", "Novamaoemtron", "Maoey Thief", true, "Maoey Thief"},
        {Reset5, nullptr, "Maoey", "Maoemtron", "Novamaoemtron", "Novamaoemtron", false, "Novamaoemtron"},
        {Reset2, nullptr, "Mabem", "Maoemtron", "Novamaoemtron", "Novamaoemtron", false, "Novamaoemtron"},
        {After, U"Great", "Mabem", "Maoemtron", "Novamaoemtron", "Novamaoemtron the Great", true,
         "Novamaoemtron the Great"},
        {EnterTiger, nullptr, "Tiert", "Maoemtron", "Novamaoemtron", "Tiert", true, "Novamaoemtron the Great"},
        {Prefix, U"Mega", "Tiert", "Maoemtron", "Megamaoemtron", "Megamaoemtron", true, "Novamaoemtron the Great"},
        {After, U"Avenger", "Tiert", "Maoemtron", "Megamaoemtron", "Megamaoemtron Avenger", true,
         "Megamaoemtron Avenger"},
        {Reset5, nullptr, "Tiert", "Maoemtron", "Megamaoemtron", "Megamaoemtron", false, "Megamaoemtron"},
        {Suffix, U"ax", "Tiert", "Tiertax", "Megamaoemtron", "Tiertax", false, "Megamaoemtron"},
        {Prefix, U"Exo", "Tiert", "Tiertax", "Exotiertax", "Exotiertax", false, "Megamaoemtron"},
        {Flush, nullptr, "", "", "", "", false, ""},
    };

    NameRecord r = entered(U"Marble");
    int number = 0;
    for (const Step &step : steps) {
        ++number;
        // A fresh source per step scripts only that step's word, so a step that draws more or
        // fewer values is caught below.
        ScriptedSource source;
        switch (step.op) {
        case Vowel3:
            source.pushWord(Vowels, step.word);
            addVowel(r, 3, source);
            break;
        case Vowel5:
            source.pushWord(Vowels, step.word);
            addVowel(r, 5, source);
            break;
        case Suffix:
            source.pushWord(Suffixes, step.word);
            addSuffix(r, source);
            break;
        case Prefix:
            source.pushWord(Prefixes, step.word);
            addPrefix(r, source);
            break;
        case Before:
            source.pushWord(TitlesBefore, step.word);
            addTitleBefore(r, source);
            break;
        case After:
            source.pushWord(TitlesAfter, step.word);
            addTitleAfter(r, source);
            break;
        case Reset5:
            resetPhase5(r);
            break;
        case Reset2:
            resetPhase2(r);
            break;
        case EnterTiger:
            enterName(r, U"Tiger");
            break;
        case Flush:
            flush(r);
            break;
        }
        const QByteArray where = "step " + QByteArray::number(number);
        // A remaining count of zero means the word was used, and no underrun means nothing beyond
        // it was read.
        QVERIFY2(source.remaining() == 0 && !source.underrun(), where);
        QVERIFY2(qs(r.phase2Name) == step.p2, where);
        QVERIFY2(qs(r.phase3Name) == step.p3, where);
        QVERIFY2(qs(r.phase4Name) == step.p4, where);
        QVERIFY2(qs(r.phase5Name) == step.p5, where);
        QVERIFY2(r.theTitleAdded == step.flag, where);
        QVERIFY2(qs(r.lblPhase5) == step.lbl5, where);
        // Labels for phases 2 to 4 must always mirror their names; only lblPhase5 may lag behind
        // phase5Name, as the table's lbl5 column shows.
        QVERIFY2(r.lblPhase2 == r.phase2Name && r.lblPhase3 == r.phase3Name && r.lblPhase4 == r.phase4Name, where);
        // Step 12 is the Tiger entry and step 18 the flush, so phase 1 reads Mabem, then Tiert,
        // then empty.
        QVERIFY2(qs(r.phase1Name) == (number < 12 ? "Mabem" : number < 18 ? "Tiert" : ""), where);
    }
    // After the flush the whole record, not just the checked fields, is back to its default.
    QVERIFY(r == NameRecord{});
}

using Operation = std::function<void(NameRecord &, RandomSource &)>;
// Registering the std::function type lets it travel through a QTest data column.
Q_DECLARE_METATYPE(Operation)

void TestPhases::drawingOperationsTakeOneValueEach_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<bool>("fromEmpty");
    QTest::addColumn<int>("draws");

    const Operation vowel = [](NameRecord &r, RandomSource &s) { addVowel(r, 2, s); };
    const Operation suffix = [](NameRecord &r, RandomSource &s) { addSuffix(r, s); };
    const Operation prefix = [](NameRecord &r, RandomSource &s) { addPrefix(r, s); };
    const Operation before = [](NameRecord &r, RandomSource &s) { addTitleBefore(r, s); };
    const Operation after = [](NameRecord &r, RandomSource &s) { addTitleAfter(r, s); };
    const Operation twiceAfter = [](NameRecord &r, RandomSource &s) {
        addTitleAfter(r, s);
        addTitleAfter(r, s);
    };
    const Operation prefixOnSuffix = [](NameRecord &r, RandomSource &s) {
        addSuffix(r, s);
        addPrefix(r, s);
    };
    const Operation resets = [](NameRecord &r, RandomSource &) {
        resetPhase2(r);
        resetPhase5(r);
        enterName(r, U"Again");
        flush(r);
    };

    // Each operation runs once on a default record and once on an entered name, so the count of
    // values taken is shown not to depend on the record.
    for (const bool empty : {true, false}) {
        const char *state = empty ? " on empty record" : " on a name";
        QTest::newRow(QByteArray("vowel").append(state)) << vowel << empty << 1;
        QTest::newRow(QByteArray("suffix").append(state)) << suffix << empty << 1;
        QTest::newRow(QByteArray("prefix").append(state)) << prefix << empty << 1;
        QTest::newRow(QByteArray("prefix on suffix").append(state)) << prefixOnSuffix << empty << 2;
        QTest::newRow(QByteArray("title before").append(state)) << before << empty << 1;
        QTest::newRow(QByteArray("title after").append(state)) << after << empty << 1;
        QTest::newRow(QByteArray("title after twice").append(state)) << twiceAfter << empty << 2;
        // Resets, a new entry and flush draw no values at all.
        QTest::newRow(QByteArray("resets, entry, flush").append(state)) << resets << empty << 0;
    }
}

void TestPhases::drawingOperationsTakeOneValueEach()
{
    QFETCH(Operation, operation);
    QFETCH(bool, fromEmpty);
    QFETCH(int, draws);

    NameRecord r = fromEmpty ? NameRecord{} : entered(U"Marble");
    ScriptedSource source;
    operation(r, source);
    // Only the count of values taken is compared, not the names produced.
    QCOMPARE(source.taken(), draws);
}

void TestPhases::emptyRecordGivesBareWords()
{
    ScriptedSource source;
    NameRecord r;

    source.pushWord(Vowels, U"e");
    addVowel(r, 1, source);
    // On an empty record, a vowel at position 1 stands alone upper-cased, while at other
    // positions, as at 4, it stays lower-case.
    QCOMPARE(qs(r.phase2Name), QString("E"));

    r = {};
    source.pushWord(Vowels, U"u");
    addVowel(r, 4, source);
    QCOMPARE(qs(r.phase2Name), QString("u"));

    r = {};
    source.pushWord(Suffixes, U"ax");
    addSuffix(r, source);
    // A suffix or prefix on an empty record is just the drawn word, and the prefix keeps its
    // capital.
    QCOMPARE(qs(r.phase3Name), QString("ax"));

    r = {};
    source.pushWord(Prefixes, U"Tri");
    addPrefix(r, source);
    QCOMPARE(qs(r.phase4Name), QString("Tri"));

    r = {};
    source.pushWord(TitlesBefore, U"Lord");
    addTitleBefore(r, source);
    // The before-title keeps its trailing space and the after-title its leading " the ", with no
    // name between.
    QCOMPARE(qs(r.lblPhase5), QString("Lord "));

    r = {};
    source.pushWord(TitlesAfter, U"l33t r0X0r d00D. w00t");
    addTitleAfter(r, source);
    QCOMPARE(qs(r.lblPhase5), QString(" the l33t r0X0r d00D. w00t"));

    r = {};
    resetPhase2(r);
    resetPhase5(r);
    // Both resets on an empty record leave it unchanged.
    QVERIFY(r == NameRecord{});
}

void TestPhases::resetPhase2LeavesRunningName()
{
    NameRecord r = entered(U"Marble");
    ScriptedSource source;
    source.pushWord(Vowels, U"o");
    source.pushWord(TitlesBefore, U"Lord");
    addVowel(r, 1, source);
    // Vowel o at position 1 replaces M and takes its capital, giving Oabem.
    QCOMPARE(qs(r.phase5Name), QString("Oabem"));
    resetPhase2(r);
    QCOMPARE(qs(r.phase2Name), QString("Mabem"));
    // Resetting phase 2 restores it from the phase 1 name but leaves phase 5, which the title then
    // builds on.
    QCOMPARE(qs(r.phase5Name), QString("Oabem"));
    addTitleBefore(r, source);
    QCOMPARE(qs(r.lblPhase5), QString("Lord Oabem"));

    // After a cancelled entry the last Phase 1 name comes back.
    enterName(r, U"");
    // The cancelled entry kept phase1Name, so the reset still restores Mabem.
    resetPhase2(r);
    QCOMPARE(qs(r.lblPhase2), QString("Mabem"));
}

void TestPhases::prefixBuildsOnSuffixAfterPhase2Reset()
{
    NameRecord r = entered(U"Marble");
    ScriptedSource source;
    source.pushWord(Vowels, U"a");
    source.pushWord(Suffixes, U"er");
    source.pushWord(Prefixes, U"Bio");
    addVowel(r, 1, source);
    addSuffix(r, source);
    // The suffix builds on phase 2 as it was, Aabem; resetting phase 2 afterwards leaves phase 3
    // alone.
    QCOMPARE(qs(r.phase3Name), QString("Aabemer"));
    resetPhase2(r);
    addPrefix(r, source);
    // The prefix builds on phase 3 with its first letter lower-cased: Bio plus aabemer.
    QCOMPARE(qs(r.phase4Name), QString("Bioaabemer"));

    // The prefix keeps its own case and lower-cases only the first letter.
    source.pushWord(Prefixes, U"\u00DCber");
    // A second prefix replaces the first instead of stacking on it, since it again starts from
    // phase 3.
    addPrefix(r, source);
    QCOMPARE(qs(r.lblPhase4), QString::fromUtf8("\xC3\x9C"
                                                "beraabemer"));
}

void TestPhases::resetPhase5WithoutPrefixEmptiesPhase5()
{
    NameRecord r = entered(U"Marble");
    ScriptedSource source;
    source.pushWord(Suffixes, U"ax");
    source.pushWord(TitlesAfter, U"Great");
    addSuffix(r, source);
    addTitleAfter(r, source);
    QVERIFY(r.theTitleAdded);
    // With no prefix, phase 4 is empty, and resetting phase 5 falls back to it, clearing the label
    // and the title flag as well.
    resetPhase5(r);
    QVERIFY(r.phase5Name.empty());
    QVERIFY(r.lblPhase5.empty());
    QVERIFY(!r.theTitleAdded);
    QCOMPARE(qs(r.phase3Name), QString("Mabemax"));
}

void TestPhases::titlesStackAndBeforeIsNotFirst()
{
    NameRecord r = entered(U"Marble");
    ScriptedSource source;
    source.pushWord(TitlesBefore, U"Lord");
    source.pushWord(TitlesBefore, U"Lord");
    source.pushWord(TitlesAfter, U"Avenger");
    source.pushWord(TitlesAfter, U"Avenger");
    addTitleBefore(r, source);
    addTitleBefore(r, source);
    // Before-titles stack, each with its own space, and do not set theTitleAdded, so the first
    // after-title still gets "the".
    QCOMPARE(qs(r.phase5Name), QString("Lord Lord Mabem"));
    QVERIFY(!r.theTitleAdded);
    addTitleAfter(r, source);
    addTitleAfter(r, source);
    // Only the first after-title adds "the"; the second is appended after a plain space.
    QCOMPARE(qs(r.lblPhase5), QString("Lord Lord Mabem the Avenger Avenger"));
}

void TestPhases::vowelOverHyphenAndSameVowel()
{
    NameRecord r = entered(U"a bcd");
    ScriptedSource source;
    source.pushWord(Vowels, U"i");
    addVowel(r, 2, source);
    // The hyphen at position 2 of A-Cda is replaced like a letter, and the C keeps its capital.
    QCOMPARE(qs(r.phase2Name), QString("AiCda"));

    // The same vowel over itself still drops titles from the running name.
    r = entered(U"Marble");
    source.pushWord(TitlesAfter, U"Great");
    source.pushWord(Vowels, U"e");
    addTitleAfter(r, source);
    addVowel(r, 4, source);
    QCOMPARE(qs(r.phase2Name), QString("Mabem"));
    // Phase 5 falls back to the vowel-edited name, while lblPhase5 keeps the title.
    QCOMPARE(qs(r.phase5Name), QString("Mabem"));
    QCOMPARE(qs(r.lblPhase5), QString("Mabem the Great"));
}

void TestPhases::flushRestoresStartButNotSource()
{
    MersenneSource program;
    MersenneSource reference;
    NameRecord r = entered(U"Marble");
    addSuffix(r, program);
    addTitleAfter(r, program);
    flush(r);
    QVERIFY(r == NameRecord{});
    // A second flush on a record already at its defaults leaves it so.
    flush(r);
    QVERIFY(r == NameRecord{});

    // Draws go on with the third value, not the first.
    reference.next();
    reference.next();
    addSuffix(r, program);
    // Suffixes has 20 entries and entry is 1-based, matching the range drawIndex gives.
    QCOMPARE(qs(r.phase3Name), qs(entry(Suffixes, drawIndex(reference, 20))));
}

using Setter = std::function<Displays(NameRecord &, RandomSource &)>;
Q_DECLARE_METATYPE(Setter)
Q_DECLARE_METATYPE(Displays)

namespace {

// The display texts as flags and names, for a failure that shows them.
QStringList displayNames(Displays displays)
{
    const std::pair<Display, const char *> names[] = {
        {Display::Original, "lblOriginal"}, {Display::QuarnName1, "lblQuarnName1"}, {Display::Phase2, "lblPhase2"},
        {Display::Phase3, "lblPhase3"},     {Display::Phase4, "lblPhase4"},         {Display::Phase5, "lblPhase5"},
    };
    QStringList out;
    for (const auto &[display, name] : names) {
        if (displays.testFlag(display))
            out << QString::fromLatin1(name);
    }
    return out;
}

// Sets a flag for each label whose text differs between the two records; names and theTitleAdded
// are not compared.
Displays differing(const NameRecord &a, const NameRecord &b)
{
    Displays out;
    out.setFlag(Display::Original, a.lblOriginal != b.lblOriginal);
    out.setFlag(Display::QuarnName1, a.lblQuarnName1 != b.lblQuarnName1);
    out.setFlag(Display::Phase2, a.lblPhase2 != b.lblPhase2);
    out.setFlag(Display::Phase3, a.lblPhase3 != b.lblPhase3);
    out.setFlag(Display::Phase4, a.lblPhase4 != b.lblPhase4);
    out.setFlag(Display::Phase5, a.lblPhase5 != b.lblPhase5);
    return out;
}

} // namespace

void TestPhases::operationReportsTheDisplayTextsItSet_data()
{
    QTest::addColumn<Setter>("operation");
    QTest::addColumn<bool>("titleAdded");
    QTest::addColumn<Displays>("expected");

    // Each row gives the operation, the theTitleAdded value to start from, and the display texts
    // it must report.
    const auto row = [](const char *name, Setter operation, bool titleAdded, Displays expected) {
        QTest::newRow(name) << operation << titleAdded << expected;
    };
    // clang-format off
    row("enterName", [](NameRecord &r, RandomSource &) { return enterName(r, U"Tiger"); }, false, Display::Original | Display::QuarnName1 | Display::Phase2);
    // A cancelled entry changes nothing, so it reports no display.
    row("enterName, cancelled", [](NameRecord &r, RandomSource &) { return enterName(r, U""); }, false, {});
    row("addVowel", [](NameRecord &r, RandomSource &s) { return addVowel(r, 3, s); }, false, Display::Phase2);
    row("resetPhase2", [](NameRecord &r, RandomSource &) { return resetPhase2(r); }, false, Display::Phase2);
    row("addSuffix", [](NameRecord &r, RandomSource &s) { return addSuffix(r, s); }, false, Display::Phase3);
    row("addPrefix", [](NameRecord &r, RandomSource &s) { return addPrefix(r, s); }, false, Display::Phase4);
    row("addTitleBefore", [](NameRecord &r, RandomSource &s) { return addTitleBefore(r, s); }, false, Display::Phase5);
    row("addTitleAfter, the first", [](NameRecord &r, RandomSource &s) { return addTitleAfter(r, s); }, false, Display::Phase5);
    // Both flag states are tried, so an after-title reports Phase5 whether or not it adds "the".
    row("addTitleAfter, another", [](NameRecord &r, RandomSource &s) { return addTitleAfter(r, s); }, true, Display::Phase5);
    row("resetPhase5", [](NameRecord &r, RandomSource &) { return resetPhase5(r); }, true, Display::Phase5);
    // Flush reports every display text.
    row("flush", [](NameRecord &r, RandomSource &) { return flush(r); }, true, AllDisplays);
    // clang-format on
}

// Each display text starts with a value that no operation gives it, so a
// text that an operation sets shows as changed, even where it sets the value
// the text had before it was made stale.
void TestPhases::operationReportsTheDisplayTextsItSet()
{
    QFETCH(Setter, operation);
    QFETCH(bool, titleAdded);
    QFETCH(Displays, expected);

    NameRecord r = entered(U"Marble");
    ScriptedSource source;
    source.pushWord(Suffixes, U"tron");
    source.pushWord(Prefixes, U"Nova");
    // The suffix and prefix give phases 3 and 4 names, so resets and the prefix have something to
    // fall back on and build from.
    addSuffix(r, source);
    addPrefix(r, source);
    // The flag is forced to the row's value after the setup draws.
    r.theTitleAdded = titleAdded;
    for (Text *text : {&r.lblOriginal, &r.lblQuarnName1, &r.lblPhase2, &r.lblPhase3, &r.lblPhase4, &r.lblPhase5})
        *text = U"\u0001stale " + *text;
    const NameRecord before = r;

    const Displays reported = operation(r, source);
    // The report must name exactly the labels that changed, and that set must also match the row's
    // expected one.
    QCOMPARE(displayNames(reported), displayNames(differing(before, r)));
    QCOMPARE(displayNames(reported), displayNames(expected));
}

QTEST_APPLESS_MAIN(TestPhases)
#include "tst_phases.moc"
