/*
 * Tests how a stage report is built, written and saved: the six report lines and the file name
 * made from a name record, the CR LF-ended UTF-8 bytes on disk, and the notice, replace question
 * and failure texts. Pure helpers (makeStageReport, reportFileName, saveNotice, replaceQuestion,
 * isStageReport) are checked against fixed expected strings. The file-writing tests run in
 * QTemporaryDir folders, with a SaveRecorder standing in for the message boxes. They compare
 * folder snapshots to prove that no stray or partial files are left behind. WriteHooks and the
 * recorder's whileNoticeOpen callback inject failures or changes at set points of a save.
 */
#include "savefixtures.h"

// Every test that takes rows is a data-driven QtTest pair: the _data slot adds columns and rows,
// and the slot of the same name fetches one row per run.
class TestStageReport : public QObject
{
    Q_OBJECT

private slots:
    void linesCarryStoredValues_data();
    void linesCarryStoredValues();
    void fileNameReplacesUnsafeCharacters_data();
    void fileNameReplacesUnsafeCharacters();
    void reportKeepsItsSixLines_data();
    void reportKeepsItsSixLines();
    void noticeNamesTheRealFolder_data();
    void noticeNamesTheRealFolder();
    void userTextIsIsolatedAndWhole_data();
    void userTextIsIsolatedAndWhole();

    // Tests that write through writeStageReport into a temporary folder and read the bytes back.
    void writesUtf8LinesEndedByCrLf_data();
    void writesUtf8LinesEndedByCrLf();
    void shorterReportReplacesLongerOneCompletely();

    // Tests of the full saveStageReport flow: notice first, then an optional question, then the
    // write or a failure message.
    void saveShowsNoticeBeforeWriting_data();
    void saveShowsNoticeBeforeWriting();
    void saveAsksBeforeReplacingAnotherFile_data();
    void saveAsksBeforeReplacingAnotherFile();
    void failedSaveNamesFileFolderAndReason_data();
    void failedSaveNamesFileFolderAndReason();
    void noticeInTheProgramsFolderKeepsItsWords();

    // Tests of how an existing file is classed as one of this program's own reports, which decides
    // whether it is replaced without asking.
    void recognisesExactlyItsOwnReports_data();
    void recognisesExactlyItsOwnReports();
    void replacesWithoutAQuestionOnlyItsOwnWritableReport_data();
    void replacesWithoutAQuestionOnlyItsOwnWritableReport();
};

void TestStageReport::linesCarryStoredValues_data()
{
    QTest::addColumn<NameRecord>("record");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("fileName");

    // A full round fills every stage. The lines quote the stored stage names, and the file name
    // comes from the base string alone.
    QTest::newRow("full round") << fullRound(U"Marble")
                                << QStringList{"From the base string 'Marble,' you obtained:",
                                               "Original name, via quarn formula: Mabem.",
                                               "Quarn formula name, with modified vowels: Maoem.",
                                               "Modified name with suffix: Maoemtron.",
                                               "Modified name with prefix: Novamaoemtron.",
                                               "Final name, including title(s): Lord Novamaoemtron the Avenger."}
                                << "Marble.txt";

    // After only entering a name, the suffix and prefix lines are empty, while the vowel and final
    // lines repeat the phase-1 name.
    QTest::newRow("one entry only") << entered(U"Marble")
                                    << QStringList{"From the base string 'Marble,' you obtained:",
                                                   "Original name, via quarn formula: Mabem.",
                                                   "Quarn formula name, with modified vowels: Mabem.",
                                                   "Modified name with suffix: .",
                                                   "Modified name with prefix: .",
                                                   "Final name, including title(s): Mabem."}
                                    << "Marble.txt";

    // A default record still yields all six lines, each with an empty value, and the file name is
    // just the extension.
    QTest::newRow("empty record") << NameRecord{}
                                  << QStringList{"From the base string ',' you obtained:",
                                                 "Original name, via quarn formula: .",
                                                 "Quarn formula name, with modified vowels: .",
                                                 "Modified name with suffix: .",
                                                 "Modified name with prefix: .",
                                                 "Final name, including title(s): ."}
                                  << ".txt";

    // An empty entry empties the base string but the window still shows
    // the old one; the report follows the stored value.
    NameRecord emptied = fullRound(U"Marble");
    // Entering an empty string clears baseString but leaves lblOriginal as it was. The check below
    // confirms that split before the row is added.
    enterName(emptied, U"");
    QCOMPARE(qs(emptied.lblOriginal), QString("Marble"));
    QTest::newRow("entry left empty after a round")
        << emptied << QStringList{"From the base string ',' you obtained:",
                                  "Original name, via quarn formula: Mabem.",
                                  "Quarn formula name, with modified vowels: Maoem.",
                                  "Modified name with suffix: Maoemtron.",
                                  "Modified name with prefix: Novamaoemtron.",
                                  "Final name, including title(s): Lord Novamaoemtron the Avenger."}
        << ".txt";

    // A vowel after the titles moves the running name on while the Phase 5
    // label keeps the titled name.
    NameRecord ahead = fullRound(U"Marble");
    ScriptedSource source;
    source.pushWord(Vowels, U"y");
    addVowel(ahead, 5, source);
    QCOMPARE(qs(ahead.lblPhase5), QString("Lord Novamaoemtron the Avenger"));
    // The vowel line and the final line both show the running name "Maoey", not the Phase 5 label.
    // The suffix and prefix lines keep their earlier values.
    QTest::newRow("running name ahead of its label")
        << ahead
        << QStringList{"From the base string 'Marble,' you obtained:",     "Original name, via quarn formula: Mabem.",
                       "Quarn formula name, with modified vowels: Maoey.", "Modified name with suffix: Maoemtron.",
                       "Modified name with prefix: Novamaoemtron.",        "Final name, including title(s): Maoey."}
        << "Marble.txt";

    // The slash stays as typed inside the report lines; only the file name replaces it.
    QTest::newRow("replaced characters only in file name")
        << entered(U"a/b")
        << QStringList{"From the base string 'a/b,' you obtained:",
                       "Original name, via quarn formula: A/ba.",
                       "Quarn formula name, with modified vowels: A/ba.",
                       "Modified name with suffix: .",
                       "Modified name with prefix: .",
                       "Final name, including title(s): A/ba."}
        << "a_b.txt";

    // Hand-set fields with blanks, quotes, a tab and a literal backslash-n show that values go
    // into the lines untrimmed and unescaped.
    NameRecord raw;
    raw.baseString = U" o'Neil \"x\"\t";
    raw.phase1Name = U" lower ";
    raw.phase2Name = U"'quoted'";
    raw.phase3Name = U"a.b";
    raw.phase4Name = U"\\n";
    raw.phase5Name = U"  ";
    // The labels are given different text so that the expected lines prove the report ignores
    // them.
    raw.lblOriginal = U"shown";
    raw.lblQuarnName1 = U"shown";
    // In the file name, the two double quotes and the tab become underscores, while the leading
    // blank and the apostrophe stay.
    QTest::newRow("values as stored") << raw
                                      << QStringList{"From the base string ' o'Neil \"x\"\t,' you obtained:",
                                                     "Original name, via quarn formula:  lower .",
                                                     "Quarn formula name, with modified vowels: 'quoted'.",
                                                     "Modified name with suffix: a.b.",
                                                     "Modified name with prefix: \\n.",
                                                     "Final name, including title(s):   ."}
                                      << " o'Neil _x__.txt";
}

void TestStageReport::linesCarryStoredValues()
{
    QFETCH(NameRecord, record);
    QFETCH(QStringList, lines);
    QFETCH(QString, fileName);

    // One call yields both the six lines and the file name. linesOf and qs turn them into Qt
    // strings for comparison.
    const StageReport report = makeStageReport(record);
    QCOMPARE(linesOf(report), lines);
    QCOMPARE(qs(report.fileName), fileName);
}

void TestStageReport::fileNameReplacesUnsafeCharacters_data()
{
    // Each row maps a base string to the file name reportFileName must give. Every refused
    // character becomes exactly one underscore, and nothing is trimmed or dropped.
    QTest::addColumn<QString>("baseString");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("backslash") << "a\\b"
                               << "a_b.txt";
    QTest::newRow("slash") << "a/b"
                           << "a_b.txt";
    QTest::newRow("bar") << "a|b"
                         << "a_b.txt";
    QTest::newRow("question mark") << "a?b"
                                   << "a_b.txt";
    QTest::newRow("colon") << "a:b"
                           << "a_b.txt";
    QTest::newRow("less than") << "a<b"
                               << "a_b.txt";
    QTest::newRow("greater than") << "a>b"
                                  << "a_b.txt";
    QTest::newRow("asterisk") << "a*b"
                              << "a_b.txt";
    // Runs are not merged: two question marks give two underscores.
    QTest::newRow("two in a row") << "why??"
                                  << "why__.txt";
    // The eight characters give eight underscores, so the name keeps its length.
    QTest::newRow("all eight") << "\\/|?:<>*"
                               << "________.txt";
    QTest::newRow("path-like") << "C:\\dir/file"
                               << "C__dir_file.txt";
    QTest::newRow("empty") << ""
                           << ".txt";
    // Windows refuses the double quote in file names.
    QTest::newRow("double quote") << "say \"hi\""
                                  << "say _hi_.txt";
    // No trimming happens: leading and trailing blanks and dots survive, and ".txt" is simply
    // appended.
    QTest::newRow("blanks and dots at the ends") << " .name. "
                                                 << " .name. .txt";
    // Two dots plus ".txt" give three dots in a row.
    QTest::newRow("dots only") << ".."
                               << "...txt";
    // Tab, line feed, 0x01, 0x1f and 0x7f are one character each, so "a\tb\nc" plus three controls
    // becomes "a_b_c___".
    QTest::newRow("control characters") << "a\tb\nc\x01\x1f\x7f"
                                        << "a_b_c___.txt";
    // Only the escape character itself is replaced; the printable "[31m" after it stays.
    QTest::newRow("escape sequence") << "\x1b[31mred"
                                     << "_[31mred.txt";
    // The NUL is built with QChar because a plain literal would end the string there.
    QTest::newRow("NUL") << QString("a") + QChar(u'\0') + "b"
                         << "a_b.txt";
    // clang-format off
    QTest::newRow("next line U+0085") << QString::fromUtf8("a\u0085b") << "a_b.txt";
    QTest::newRow("terminal escape introducer U+009B") << QString::fromUtf8("\u009B31mred") << "_31mred.txt";
    QTest::newRow("all of U+0080 to U+009F") << QString::fromUtf8("\u0080\u0090\u009F") << "___.txt";
    QTest::newRow("line and paragraph separators") << QString::fromUtf8("a\u2028b\u2029c") << "a_b_c.txt";
    // Printable characters above ASCII are kept, including the no-break space.
    QTest::newRow("no-break space and Latin-1 letters stay") << QString::fromUtf8("\u00A0\u00E9") << QString::fromUtf8("\u00A0\u00E9.txt");
    // clang-format on
    QTest::newRow("reserved device name") << "CON"
                                          << "CON.txt";
    QTest::newRow("underscore and other punctuation") << "a_b;c,d=e%f#"
                                                      << "a_b;c,d=e%f#.txt";
    // Multi-byte UTF-8 characters, including a four-byte one, pass through unchanged; only the
    // slash becomes an underscore.
    QTest::newRow("non-ASCII") << QString::fromUtf8("\xC3\x9C"
                                                    "ber/\xF0\x9F\x98\x80")
                               << QString::fromUtf8("\xC3\x9C"
                                                    "ber_\xF0\x9F\x98\x80.txt");
}

void TestStageReport::fileNameReplacesUnsafeCharacters()
{
    QFETCH(QString, baseString);
    QFETCH(QString, fileName);

    // u32 converts the Qt string into the Text type that reportFileName takes, and qs converts the
    // result back.
    QCOMPARE(qs(reportFileName(u32(baseString))), fileName);
}

void TestStageReport::reportKeepsItsSixLines_data()
{
    QTest::addColumn<QString>("baseString");
    QTest::addColumn<QString>("line1");

    // Each row shows how line breaks in the base string are turned into single spaces in the first
    // report line.
    QTest::newRow("line feed") << "a\nb"
                               << "From the base string 'a b,' you obtained:";
    // A CR LF pair counts as one break and gives one space, not two.
    QTest::newRow("CR LF is one break") << "a\r\nb"
                                        << "From the base string 'a b,' you obtained:";
    QTest::newRow("lone CR, form feed, line and paragraph separators")
        << QString::fromUtf8("a\rb\fc\u2028d\u2029e\u0085f") << "From the base string 'a b c d e f,' you obtained:";
    // Tab and escape are not breaks, so they stay in the line even though the file name replaces
    // them.
    QTest::newRow("tab and escape stay") << "a\tb\x1b"
                                         << "From the base string 'a\tb\x1b,' you obtained:";
}

void TestStageReport::reportKeepsItsSixLines()
{
    QFETCH(QString, baseString);
    QFETCH(QString, line1);

    // fullRound runs every stage on the base string, so breaks could reach any of the six lines,
    // not just the first.
    const StageReport report = makeStageReport(fullRound(u32(baseString)));
    QCOMPARE(qs(report.lines[0]), line1);
    const QByteArray bytes = reportBytes(report);
    // Six CR LF pairs and exactly six CRs and six LFs mean no line holds a stray break and every
    // line is ended.
    QCOMPARE(bytes.count("\r\n"), 6);
    QCOMPARE(bytes.count('\n'), 6);
    QCOMPARE(bytes.count('\r'), 6);
    QVERIFY(bytes.endsWith("\r\n"));
}

void TestStageReport::noticeNamesTheRealFolder_data()
{
    // The folder column is the path handed to saveNotice. programFolder picks the wording for the
    // program's own folder.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("programFolder");
    QTest::addColumn<QString>("notice");

    const QString start = "The five stages of your base string's evolution will now be output to ";
    QTest::newRow("another folder") << "Marble.txt"
                                    << "/home/ann" << false
                                    << start + Fsi + "Marble.txt" + Pdi + " (Check the folder " + Fsi +
                                           QDir::toNativeSeparators("/home/ann") + Pdi + ").";
    // A relative folder is shown as the absolute current path, not as ".".
    QTest::newRow("a relative folder is named in full")
        << "Marble.txt"
        << "." << false
        << start + Fsi + "Marble.txt" + Pdi + " (Check the folder " + Fsi +
               QDir::toNativeSeparators(QDir::currentPath()) + Pdi + ").";
    // The long path checks that the notice shows the folder in full, without shortening it.
    const QString deep =
        "/home/ann/Documents/Clients/Client-Northwind-Traders-International/Annual-and-Quarterly-Reports/2026";
    QTest::newRow("a long folder is named whole")
        << "Marble.txt" << deep << false
        << start + Fsi + "Marble.txt" + Pdi + " (Check the folder " + Fsi + QDir::toNativeSeparators(deep) + Pdi + ").";
    // With programFolder set, the notice adds "that this program is in" and still names the path.
    QTest::newRow("the program's own folder")
        << "Marble.txt"
        << "/opt/kvt" << true
        << start + Fsi + "Marble.txt" + Pdi + " (Check the folder that this program is in, " + Fsi +
               QDir::toNativeSeparators("/opt/kvt") + Pdi + ").";
    QTest::newRow("empty base string") << ".txt"
                                       << "/opt/kvt" << true
                                       << start + Fsi + ".txt" + Pdi + " (Check the folder that this program is in, " +
                                              Fsi + QDir::toNativeSeparators("/opt/kvt") + Pdi + ").";
}

void TestStageReport::noticeNamesTheRealFolder()
{
    QFETCH(QString, fileName);
    QFETCH(QString, folder);
    QFETCH(bool, programFolder);
    QFETCH(QString, notice);

    // The notice wraps both the file name and the native-separator folder between Fsi and Pdi.
    QCOMPARE(saveNotice(u32(fileName), folder, programFolder), notice);
}

void TestStageReport::userTextIsIsolatedAndWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");

    // displayedName only wraps the name between Fsi and Pdi and changes nothing inside.
    QTest::newRow("short") << "Marble.txt" << Fsi + "Marble.txt" + Pdi;
    // A right-to-left override stays inside its isolate.
    QTest::newRow("override") << QString::fromUtf8("abc\u202Etxt.exe.txt")
                              << Fsi + QString::fromUtf8("abc\u202Etxt.exe.txt") + Pdi;
    // The box that shows it decides whether a long name must be shortened.
    QTest::newRow("long") << QString(20000, u'a') + QString(12767, u'b')
                          << Fsi + QString(20000, u'a') + QString(12767, u'b') + Pdi;
}

void TestStageReport::userTextIsIsolatedAndWhole()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(displayedName(name), shown);

    // Every box that names a file shows it so.
    const Text fileName = u32(name);
    QVERIFY(saveNotice(fileName, "/tmp", false).contains(shown));
    QVERIFY(replaceQuestion(fileName, "/tmp").startsWith(shown));
    QVERIFY(saveFailureText(fileName, "/tmp", "the disk is full").contains(shown));
}

void TestStageReport::writesUtf8LinesEndedByCrLf_data()
{
    QTest::addColumn<NameRecord>("record");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");

    // Each row gives a record, the single file expected in the folder, and its exact bytes.
    QTest::newRow("full round") << fullRound(U"Marble") << "Marble.txt"
                                << QByteArray("From the base string 'Marble,' you obtained:\r\n"
                                              "Original name, via quarn formula: Mabem.\r\n"
                                              "Quarn formula name, with modified vowels: Maoem.\r\n"
                                              "Modified name with suffix: Maoemtron.\r\n"
                                              "Modified name with prefix: Novamaoemtron.\r\n"
                                              "Final name, including title(s): Lord Novamaoemtron the Avenger.\r\n");

    QTest::newRow("empty record") << NameRecord{} << ".txt"
                                  << QByteArray("From the base string ',' you obtained:\r\n"
                                                "Original name, via quarn formula: .\r\n"
                                                "Quarn formula name, with modified vowels: .\r\n"
                                                "Modified name with suffix: .\r\n"
                                                "Modified name with prefix: .\r\n"
                                                "Final name, including title(s): .\r\n");

    // "Ärmel 😀" gives "Äre😀ä"; the vowel, the suffix and the prefix "Über" follow.
    const QString base = QString::fromUtf8("\xC3\x84rmel \xF0\x9F\x98\x80");
    // The second fullRound argument sets the prefix. The file name keeps the non-ASCII base string
    // with its blank.
    QTest::newRow("non-ASCII base string and prefix")
        << fullRound(u32(base), U"\u00DCber") << base + ".txt"
        << QByteArray("From the base string '\xC3\x84rmel \xF0\x9F\x98\x80,' you obtained:\r\n"
                      "Original name, via quarn formula: \xC3\x84re\xF0\x9F\x98\x80\xC3\xA4.\r\n"
                      "Quarn formula name, with modified vowels: \xC3\x84ro\xF0\x9F\x98\x80\xC3\xA4.\r\n"
                      "Modified name with suffix: \xC3\x84ro\xF0\x9F\x98\x80\xC3\xA4tron.\r\n"
                      "Modified name with prefix: \xC3\x9C"
                      "ber\xC3\xA4ro\xF0\x9F\x98\x80\xC3\xA4tron.\r\n"
                      "Final name, including title(s): Lord \xC3\x9C"
                      "ber\xC3\xA4ro\xF0\x9F\x98\x80\xC3\xA4tron the Avenger.\r\n");
}

void TestStageReport::writesUtf8LinesEndedByCrLf()
{
    QFETCH(NameRecord, record);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const StageReport report = makeStageReport(record);
    // On success, ok is set and error must be empty. The error text is printed if the write fails.
    const WriteResult result = writeStageReport(report, dir.path());
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());

    // Exactly one file must exist afterwards, so no temporary or backup file is left.
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{fileName});
    const QByteArray written = readAll(dir.filePath(fileName));
    QCOMPARE(written, bytes);

    // Only for pure ASCII is a character one byte, so the size check is skipped for the non-ASCII
    // row.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
        // The six CR LF pairs add 12 bytes to the summed line lengths, so the file has no BOM and
        // no extra bytes.
        qsizetype total = 12;
        for (const Text &line : report.lines)
            total += static_cast<qsizetype>(line.size());
        QCOMPARE(written.size(), total);
    }
}

void TestStageReport::shorterReportReplacesLongerOneCompletely()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // a/b and a:b share the file name a_b.txt.
    const StageReport longer = makeStageReport(fullRound(U"a/b"));
    const StageReport shorter = makeStageReport(entered(U"a:b"));
    QVERIFY(writeStageReport(longer, dir.path()).ok);
    QVERIFY(writeStageReport(shorter, dir.path()).ok);

    QCOMPARE(snapshot(dir.path()).keys(), QStringList{"a_b.txt"});
    // The file must hold only the shorter report, with no tail of the longer one left after it.
    QCOMPARE(readAll(dir.filePath("a_b.txt")), QByteArray("From the base string 'a:b,' you obtained:\r\n"
                                                          "Original name, via quarn formula: A:ba.\r\n"
                                                          "Quarn formula name, with modified vowels: A:ba.\r\n"
                                                          "Modified name with suffix: .\r\n"
                                                          "Modified name with prefix: .\r\n"
                                                          "Final name, including title(s): A:ba.\r\n"));
}

void TestStageReport::saveShowsNoticeBeforeWriting_data()
{
    QTest::addColumn<QByteArray>("earlierContent");

    QTest::newRow("new file") << QByteArray();
    // The earlier report is longer than the new one and has this program's own form, so it is
    // replaced without a question.
    QTest::newRow("earlier report replaced without a question")
        << QByteArray("From the base string 'Marble,' you obtained:\r\n"
                      "Original name, via quarn formula: Mabem.\r\n"
                      "Quarn formula name, with modified vowels: Mabem.\r\n"
                      "Modified name with suffix: Mabemomat.\r\n"
                      "Modified name with prefix: Ultramabemomat.\r\n"
                      "Final name, including title(s): Grand Ultramabemomat the Fourth, longer than the new one.\r\n");
}

void TestStageReport::saveShowsNoticeBeforeWriting()
{
    QFETCH(QByteArray, earlierContent);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Marble.txt");
    // For the new-file row, no file is created beforehand.
    if (!earlierContent.isEmpty())
        QVERIFY(writeFile(path, earlierContent));

    const NameRecord record = fullRound(U"Marble");
    const NameRecord copy = record;
    SaveRecorder boxes;
    // The sentinel cannot match either row's expectation, so the check fails if the notice
    // callback never runs.
    QByteArray contentDuringNotice = "<not read>";
    // This runs while the notice is open and captures what the file holds before the user
    // dismisses it.
    boxes.whileNoticeOpen = [&] { contentDuringNotice = readAll(path); };
    saveStageReport(record, boxes.dialogs(), dir.path());

    // The only message is the notice for an ordinary folder, and no question is asked.
    QCOMPARE(boxes.messages, QStringList{saveNotice(U"Marble.txt", dir.path(), false)});
    QVERIFY(boxes.questions.isEmpty());
    // Content equal to the earlier bytes, or empty for a new file, proves the write happens after
    // the notice.
    QCOMPARE(contentDuringNotice, earlierContent);
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{"Marble.txt"});
    QCOMPARE(readAll(path), reportBytes(makeStageReport(record)));
    // Saving must leave the caller's record unchanged.
    QVERIFY(record == copy);
}

void TestStageReport::saveAsksBeforeReplacingAnotherFile_data()
{
    QTest::addColumn<QString>("baseString");
    QTest::addColumn<QByteArray>("earlierContent");
    QTest::addColumn<bool>("answer");

    // Each row puts a foreign file under the report's name and answers the question with Yes or
    // No.
    const QByteArray shopping = "eggs\nflour\nmilk\n";
    QTest::newRow("a shopping list, kept") << "notes" << shopping << false;
    QTest::newRow("a shopping list, replaced") << "notes" << shopping << true;
    QTest::newRow("an empty file, kept") << "notes" << QByteArray() << false;
    // "a:b" maps to a_b.txt. A file holding only the opening words of a report is still foreign
    // and brings the question.
    QTest::newRow("a line that only looks alike, kept") << "a:b" << QByteArray("From the base string") << false;
}

void TestStageReport::saveAsksBeforeReplacingAnotherFile()
{
    QFETCH(QString, baseString);
    QFETCH(QByteArray, earlierContent);
    QFETCH(bool, answer);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const NameRecord record = fullRound(u32(baseString));
    const QString fileName = qs(reportFileName(record.baseString));
    QVERIFY(writeFile(dir.filePath(fileName), earlierContent));

    SaveRecorder boxes;
    // The recorder hands out this queued answer to the one expected question.
    boxes.answers << answer;
    saveStageReport(record, boxes.dialogs(), dir.path());

    QCOMPARE(boxes.messages.size(), 1); // the notice, and no failure
    // The question names the file and the native-separator folder, each isolated between Fsi and
    // Pdi.
    QCOMPARE(boxes.questions, QStringList{Fsi + fileName + Pdi + " already exists in " + Fsi +
                                          QDir::toNativeSeparators(dir.path()) + Pdi + ". Do you want to replace it?"});
    // Yes replaces the file with the new report; No leaves the earlier bytes untouched.
    QCOMPARE(readAll(dir.filePath(fileName)), answer ? reportBytes(makeStageReport(record)) : earlierContent);
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{fileName});
}

void TestStageReport::failedSaveNamesFileFolderAndReason_data()
{
    // Each row sets up one way for the write to fail, plus the reason expected in the failure
    // message.
    QTest::addColumn<QString>("baseString");
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("reason");

    QTest::newRow("directory with the report's name")
        << "Marble" << Obstacle::DirectoryInTheWay << "the name is taken by a folder";
    // 296 characters plus ".txt" make a 300-character file name, with no obstacle placed in the
    // folder.
    QTest::newRow("name too long for the file system")
        << QString(296, u'x') << Obstacle::None << "the name is too long for a file name";
    QTest::newRow("folder removed while the notice is open")
        << "Marble" << Obstacle::FolderRemoved << "the folder no longer exists";
    QTest::newRow("sync fails") << "Marble" << Obstacle::SyncFails << "the disk reported an input/output error";
#ifdef Q_OS_UNIX
    QTest::newRow("named pipe") << "Marble" << Obstacle::Fifo
                                << "the name is taken by a special file (a pipe, socket or device)";
#endif
}

void TestStageReport::failedSaveNamesFileFolderAndReason()
{
    QFETCH(QString, baseString);
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, reason);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath("folder");
    QVERIFY(QDir().mkpath(folder));
    // The file is saved into a subfolder, so that removing the subfolder still leaves the root to
    // snapshot.
    const NameRecord record = fullRound(u32(baseString));
    const NameRecord copy = record;
    const Text fileName = reportFileName(record.baseString);

    SaveRecorder boxes;
    if (obstacle == Obstacle::FolderRemoved)
        boxes.whileNoticeOpen = [&] { QDir(folder).removeRecursively(); };
    // In these two cases, an earlier report of the same base string sits under the name so the
    // save goes on to write. The other cases place their obstacle instead.
    if (obstacle == Obstacle::FolderRemoved || obstacle == Obstacle::SyncFails)
        QVERIFY(writeFile(QDir(folder).filePath(qs(fileName)), reportBytes(makeStageReport(entered(U"Marble")))));
    else
        QVERIFY(placeObstacle(obstacle, folder, qs(fileName), root.path()));
    // The snapshot of the whole root is taken before saving, so any file a failed save adds,
    // changes or leaves behind is caught.
    QMap<QString, QByteArray> before = snapshot(root.path());
    WriteHooks hooks;
    if (obstacle == Obstacle::SyncFails)
        hooks.syncFile = failingSync;
    saveStageReport(record, boxes.dialogs(), folder, hooks);

    // The first message is the notice and the second is the failure message.
    QCOMPARE(boxes.messages.size(), 2);
    QCOMPARE(boxes.messages[0], saveNotice(fileName, folder, false));
    QCOMPARE(boxes.messages[1], "The file " + displayedName(qs(fileName)) + " could not be written in the folder " +
                                    Fsi + QDir::toNativeSeparators(folder) + Pdi + ": " + reason + ".");
    // The removed folder took the earlier file with it. The failed save must not recreate either
    // one, so an empty root is expected.
    if (obstacle == Obstacle::FolderRemoved)
        before = {};
    // For the sync failure, this shows the earlier report kept its old bytes despite the failed
    // replacement.
    QCOMPARE(snapshot(root.path()), before);
    QVERIFY(record == copy);
}

void TestStageReport::noticeInTheProgramsFolderKeepsItsWords()
{
    // A portable copy saves beside itself, as the notice's own words say, and
    // names that folder.
    const QString folder = QCoreApplication::applicationDirPath();
    const QString path = QDir(folder).filePath("Marble.txt");
    // The file must not exist beforehand, so the removal below proves that this save wrote it.
    QVERIFY(!QFileInfo::exists(path));
    SaveRecorder boxes;
    saveStageReport(entered(U"Marble"), boxes.dialogs(), folder);
    // Removing before the comparisons keeps the program's folder clean even if a check then fails.
    const bool written = QFile::remove(path);
    QCOMPARE(boxes.messages, QStringList{"The five stages of your base string's evolution will now be output to " +
                                         Fsi + "Marble.txt" + Pdi + " (Check the folder that this program is in, " +
                                         Fsi + QDir::toNativeSeparators(folder) + Pdi + ")."});
    QVERIFY(written);
}

void TestStageReport::recognisesExactlyItsOwnReports_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("isReport");

    // Starting from an exact report, each variant changes one detail that must stop isStageReport
    // from accepting the bytes.
    const QByteArray report = exactReport();
    QByteArray lf = report;
    lf.replace("\r\n", "\n");
    QByteArray swapped = report;
    // This swaps the words of one line for another line's, keeping the structure.
    swapped.replace("Original name, via quarn", "Quarn formula name, with");
    // clang-format off
    QTest::newRow("a report") << report << true;
    QTest::newRow("a report of an empty record") << reportBytes(makeStageReport(NameRecord{})) << true;
    // Recognition must hold for UTF-8 values with multi-byte characters and a non-default prefix.
    QTest::newRow("a full round with non-ASCII names") << reportBytes(makeStageReport(fullRound(U"\u00C4rmel \U0001F600", U"\u00DCber"))) << true;
    QTest::newRow("a report with a line of notes") << report + "My notes: call Ann.\r\n" << false;
    QTest::newRow("a chapter that begins like one") << QByteArray("From the base string 'is how my chapter begins.\r\nIt goes on.\r\n") << false;
    QTest::newRow("line feeds only") << lf << false;
    // chopped(2) removes the final CR LF, leaving the sixth line unended.
    QTest::newRow("no line break after the sixth line") << report.chopped(2) << false;
    QTest::newRow("a byte-order mark before it") << "\xEF\xBB\xBF" + report << false;
    QTest::newRow("a blank after it") << report + " " << false;
    // Cutting at the start of the last line keeps five complete CR LF-ended lines.
    QTest::newRow("five lines") << report.left(report.lastIndexOf("Final")) << false;
    QTest::newRow("a line's words changed") << swapped << false;
    // A lone CR inside a value breaks the one-line-per-stage form even though every line still
    // ends in CR LF.
    QTest::newRow("a lone CR inside a value") << QByteArray(report).replace("Mabem.", "Ma\rbem.") << false;
    QTest::newRow("a line separator inside a value") << QByteArray(report).replace("Mabem.", "Ma\xE2\x80\xA8" "bem.") << false;
    // An invalid UTF-8 byte makes the file foreign even though the text around it matches.
    QTest::newRow("bytes that are no UTF-8") << QByteArray(report).replace("Mabem.", "Ma\xFF" "bem.") << false;
    QTest::newRow("empty") << QByteArray() << false;
    // clang-format on
}

void TestStageReport::recognisesExactlyItsOwnReports()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, isReport);
    QCOMPARE(isStageReport(bytes), isReport);
}

void TestStageReport::replacesWithoutAQuestionOnlyItsOwnWritableReport_data()
{
    // readOnly sets the file's permissions before saving, and asked says whether a question is
    // expected.
    QTest::addColumn<QByteArray>("earlierContent");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");

    // The earlier report uses the prefix "Ultra" while the new round uses the default one. It is
    // still treated as the program's own report and replaced unasked.
    const QByteArray report = reportBytes(makeStageReport(fullRound(U"Marble", U"Ultra")));
    const QByteArray notes = report + "Notes: Ann liked the third one.\r\n";
    const QByteArray chapter = "From the base string 'is how my chapter begins.\r\nChapter two follows.\r\n";
    const QByteArray tiger = reportBytes(makeStageReport(fullRound(U"Tiger")));
    // clang-format off
    QTest::newRow("an earlier report: replaced") << report << false << false << false;
    QTest::newRow("a report with the user's notes: kept") << notes << false << false << true;
    QTest::newRow("a report with the user's notes: replaced on Yes") << notes << false << true << true;
    QTest::newRow("a chapter that begins like a report: kept") << chapter << false << false << true;
    // A genuine report of another base string, stored under Marble.txt, is foreign to this record
    // and brings the question.
    QTest::newRow("a report of another word under this name: kept") << tiger << false << false << true;
    QTest::newRow("a read-only report: kept") << report << true << false << true;
    // A read-only report always brings the question. On Yes it is replaced and its read-only bits
    // stay as they were.
    QTest::newRow("a read-only report: replaced on Yes, and still read-only") << report << true << true << true;
    // clang-format on
}

void TestStageReport::replacesWithoutAQuestionOnlyItsOwnWritableReport()
{
    QFETCH(QByteArray, earlierContent);
    QFETCH(bool, readOnly);
    QFETCH(bool, answer);
    QFETCH(bool, asked);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Marble.txt");
    QVERIFY(writeFile(path, earlierContent));
    const PermissionRestorer restore(path);
    const QFile::Permissions readOnlyPermissions = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    if (readOnly)
        QVERIFY(QFile::setPermissions(path, readOnlyPermissions));

    const NameRecord record = fullRound(U"Marble");
    SaveRecorder boxes;
    boxes.answers << answer;
    saveStageReport(record, boxes.dialogs(), dir.path());

    // The expected question is built by replaceQuestion itself, with a target flagged read-only
    // when the file is. The test thus checks whether the question was asked and which wording was
    // used.
    ReportTarget found;
    found.readOnly = readOnly;
    const QStringList question{replaceQuestion(U"Marble.txt", dir.path(), found)};
    QCOMPARE(boxes.questions, asked ? question : QStringList());
    if (readOnly)
        QVERIFY(question[0].contains(" and is read-only. Do you want to replace it?"));
    QCOMPARE(boxes.messages.size(), 1); // the notice, and no failure
    // The file is replaced either when no question was needed or when the user answered Yes.
    const bool replaced = !asked || answer;
    QCOMPARE(readAll(path), replaced ? reportBytes(makeStageReport(record)) : earlierContent);
    // Only Marble.txt remains, so a replacement leaves no temporary file behind.
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{"Marble.txt"});
    // The owner's, the group's and the others' bits; the "user" ones say what this user may do.
    const QFile::Permissions modeBits(0x7077);
    // Only the masked mode bits are compared, so the read-only rows show the replacement kept the
    // file read-only.
    if (readOnly)
        QCOMPARE(QFileInfo(path).permissions() & modeBits, readOnlyPermissions & modeBits);
}

// The tests run without a GUI; boxes never appear and are recorded by SaveRecorder.
QTEST_GUILESS_MAIN(TestStageReport)

#include "tst_stagereport.moc"
