/*
 * Checks the word tables and how drawIndex maps a random value to a 1-based entry of a table of n
 * words. Tables are compared as '|'-joined strings. drawIndex is tried on raw 32-bit values and on
 * sources: the two must agree, and each draw must take one value. A fresh MersenneSource must give
 * a fixed opening sequence. ScriptedSource::valueFor gives the first value of each entry, so the
 * tests can probe every boundary between neighbouring entries.
 */
#include "engine/random.h"
#include "engine/wordtables.h"
#include "scriptedsource.h"

#include <QStringList>
#include <QTest>

using namespace kvt;

namespace {

// Each word goes through qs and the list is joined with '|', so a whole table compares as one
// string.
QString joined(WordTable table)
{
    QStringList words;
    for (const auto word : table)
        words << qs(word);
    return words.join(QLatin1Char('|'));
}

} // namespace

class TestDraws : public QObject
{
    Q_OBJECT

private slots:
    void tablesHoldTheirWords_data();
    void tablesHoldTheirWords();
    void uberIsFourCharacters();
    void freshSourceGivesFixedSequence();
    void firstDrawsNeverRunLong_data();
    void firstDrawsNeverRunLong();
    void drawEdgesStayInTable_data();
    void drawEdgesStayInTable();
    void everyEntryHasItsShareOfValues();
};

void TestDraws::tablesHoldTheirWords_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("words");

    QTest::newRow("Vowels") << "Vowels" << 6 << "a|e|i|o|u|y";
    QTest::newRow("Suffixes")
        << "Suffixes" << 20 << "omat|omere|oman|erlon|uon|oan|ate|ite|acon|tron|er|ir|re|ov|ini|alo|pteryx|ura|yte|ax";
    QTest::newRow("Prefixes") << "Prefixes" << 20
                              << QString::fromUtf8("Ultra|Mega|Hyper|Mecha|\xC3\x9C"
                                                   "ber|Bio|Exo|Zharo|Zhao|Xeno|Proto|"
                                                   "Tri|Di|Mono|Tetra|Kilo|Terra|Nova|Mael|Strata");
    QTest::newRow("TitlesBefore")
        << "TitlesBefore" << 20
        << "Grand|High|Lord|Commander|Emperor|Captain|King|General|Admiral|Lieutenant|"
           "Corporal|Master|Mercenary|Chief|Priest|Inquisitor|Vizier|Smeghead|Imperial|Sentinel";
    QTest::newRow("TitlesAfter") << "TitlesAfter" << 20
                                 << "Fourth|Avenger|Destroyer|Dragonslayer|Betrayer|Alpha|Omega|Twelfth|Annihilator|"
                                    "Great|White|Black|Sorceror|Barbarian|Jester|l33t r0X0r d00D. w00t|Thief|"
                                    "Blademaster|Vanquisher|Daemonspawn";
}

void TestDraws::tablesHoldTheirWords()
{
    QFETCH(QString, table);
    QFETCH(int, size);
    QFETCH(QString, words);

    // Any name other than the four listed falls through to TitlesAfter.
    const WordTable t = table == "Vowels"         ? WordTable(Vowels)
                        : table == "Suffixes"     ? WordTable(Suffixes)
                        : table == "Prefixes"     ? WordTable(Prefixes)
                        : table == "TitlesBefore" ? WordTable(TitlesBefore)
                                                  : WordTable(TitlesAfter);
    QCOMPARE(int(t.size()), size);
    QCOMPARE(joined(t), words);
}

void TestDraws::uberIsFourCharacters()
{
    // entry is 1-based and its size counts char32_t units. The fifth prefix starts with one code
    // point beyond ASCII and is still four long, and entry 16 of TitlesAfter is 21 long.
    const auto uber = entry(Prefixes, 5);
    QCOMPARE(uber.size(), std::size_t(4));
    QCOMPARE(uber.front(), U'\u00DC');
    QCOMPARE(entry(TitlesAfter, 16).size(), std::size_t(21));
}

void TestDraws::freshSourceGivesFixedSequence()
{
    MersenneSource source;
    QCOMPARE(drawIndex(source, 20), 20);
    QCOMPARE(drawIndex(source, 20), 19);
    QCOMPARE(drawIndex(source, 20), 11);
    QCOMPARE(drawIndex(source, 6), 2);

    // Tables share the one sequence: a vowel draw in between moves the
    // next suffix draw on by one value.
    MersenneSource a;
    MersenneSource b;
    // The two next() calls skip the values that a spends on its suffix and vowel draws.
    b.next();
    b.next();
    draw(Suffixes, a);
    draw(Vowels, a);
    QCOMPARE(drawIndex(a, 20), drawIndex(b, 20));
}

void TestDraws::firstDrawsNeverRunLong_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("longestRun");

    QTest::newRow("titles, suffixes, prefixes") << 20 << 2;
    QTest::newRow("vowels") << 6 << 3;
}

// Every start draws the same sequence, so a run of one word early on is met
// by every user.
void TestDraws::firstDrawsNeverRunLong()
{
    QFETCH(int, n);
    QFETCH(int, longestRun);
    MersenneSource source;
    // Entries start at 1, so the first draw never matches previous and opens a run of 1.
    int previous = 0;
    int run = 0;
    for (int draw = 1; draw <= 200; ++draw) {
        const int entry = drawIndex(source, n);
        run = entry == previous ? run + 1 : 1;
        previous = entry;
        // Within the first 200 draws, a 20-word table may repeat a word at most twice running, and
        // the six vowels at most three times.
        if (run > longestRun)
            QFAIL(qPrintable(QString("draw %1 gives entry %2 for the %3th time running").arg(draw).arg(entry).arg(run)));
    }
}

void TestDraws::drawEdgesStayInTable_data()
{
    QTest::addColumn<quint32>("x");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("expected");

    QTest::newRow("zero gives 1 of 20") << quint32(0) << 20 << 1;
    QTest::newRow("zero gives 1 of 6") << quint32(0) << 6 << 1;
    QTest::newRow("largest gives 20, never 21") << quint32(0xFFFFFFFFu) << 20 << 20;
    QTest::newRow("largest gives 6, never 7") << quint32(0xFFFFFFFFu) << 6 << 6;
    // Entry 11 of 20 starts at ceil(10 * 2^32 / 20) = 0x80000000, so this value is its first.
    QTest::newRow("half of 20") << quint32(0x80000000u) << 20 << 11;
    // Entry 4 of 6 starts at ceil(3 * 2^32 / 6) = 0x80000000, so one value less still falls in
    // entry 3.
    QTest::newRow("just below half of 6") << quint32(0x7FFFFFFFu) << 6 << 3;
}

void TestDraws::drawEdgesStayInTable()
{
    QFETCH(quint32, x);
    QFETCH(int, n);
    QFETCH(int, expected);
    QCOMPARE(drawIndex(x, n), expected);
    // The source overload must give the same entry as the raw value and use up exactly one value.
    ScriptedSource source{x};
    QCOMPARE(drawIndex(source, n), expected);
    QCOMPARE(source.taken(), 1);
}

void TestDraws::everyEntryHasItsShareOfValues()
{
    // Each entry k of n starts exactly at ceil((k - 1) * 2^32 / n): the
    // value just below it still belongs to entry k - 1.
    for (const int n : {6, 20}) {
        for (int k = 1; k <= n; ++k) {
            const quint32 first = ScriptedSource::valueFor(k, n);
            QCOMPARE(drawIndex(first, n), k);
            // The value one below the start of entry k must still fall in entry k - 1, so
            // neighbouring ranges neither overlap nor leave a gap.
            if (k > 1)
                QCOMPARE(drawIndex(first - 1, n), k - 1);
        }
    }
}

QTEST_APPLESS_MAIN(TestDraws)
#include "tst_draws.moc"
