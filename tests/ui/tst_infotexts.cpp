/*
 * Checks the two information texts line by line. The user guide must be twelve lines joined by
 * CRLF, with its blank lines and fixed wording in place. The about text must be three lines whose
 * version and home page come from the build's configuration macros.
 */
#include "ui/infotexts.h"

#include "kvtconfig.h"

#include <QTest>

using namespace kvt;

class TestInfoTexts : public QObject
{
    Q_OBJECT

private slots:
    void instructionsHaveTwelveLines();
    void aboutNamesVersionLicenceAndHomePage();
};

void TestInfoTexts::instructionsHaveTwelveLines()
{
    const QString text = instructionsText();
    QVERIFY(!text.endsWith("\r\n"));
    // Both counts are 11, so every line feed belongs to a CRLF pair and no bare line feed is left
    // inside a line; 11 separators give the 12 parts checked next.
    QCOMPARE(text.count("\r\n"), 11);
    QCOMPARE(text.count('\n'), 11);
    const QStringList lines = text.split("\r\n");
    QCOMPARE(lines.size(), 12);
    for (const int empty : {2, 4, 9, 11})
        QVERIFY2(lines[empty - 1].isEmpty(), qPrintable(QString::number(empty)));
    QCOMPARE(lines[0], QString("User Guide"));
    QVERIFY(lines[2].startsWith("Having trouble thinking of a new nickname for your mates?"));
    QVERIFY(lines[4].endsWith("Numbers will be replaced with appropriate letters."));
    QVERIFY(lines[5].contains("doesn't come out to well, use the Phase 2 controls"));
    QCOMPARE(lines[7], QString("You can also add titles to your name with the Phase 5 controls."));
    QCOMPARE(lines[9], QString("Any of the stages can be skipped at any point."));
    QCOMPARE(lines[11], QString("The KVT Name Zurazazivar - a new name without the hassle."));
    // No typographic right single quote (U+2019) may appear, so apostrophes such as the one in
    // "doesn't" stay plain ASCII.
    QVERIFY(!text.contains(QChar(0x2019)));
    // A second call must give the same text.
    QCOMPARE(instructionsText(), text);
}

void TestInfoTexts::aboutNamesVersionLicenceAndHomePage()
{
    const QString text = aboutText();
    QVERIFY(!text.endsWith("\r\n"));
    const QStringList lines = text.split("\r\n");
    QCOMPARE(lines, (QStringList{"The KVT Name Zurazazivar " KVT_VERSION, "Free software under the MIT License.",
                                 KVT_HOMEPAGE_URL}));
}

QTEST_APPLESS_MAIN(TestInfoTexts)
#include "tst_infotexts.moc"
