#include "engine/namerecord.h"
#include "records.h"
#include "report/stagereport.h"
#include "scriptedsource.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace kvt;

Q_DECLARE_METATYPE(kvt::NameRecord)

namespace {

// One entry and then a vowel, a suffix, a prefix and a title on each side,
// as a user would click through the window.
NameRecord fullRound(TextView base, std::u32string_view prefix = U"Nova")
{
    NameRecord r;
    enterName(r, base);
    ScriptedSource source;
    source.pushWord(Vowels, U"o");
    source.pushWord(Suffixes, U"tron");
    source.pushWord(Prefixes, prefix);
    source.pushWord(TitlesBefore, U"Lord");
    source.pushWord(TitlesAfter, U"Avenger");
    addVowel(r, 3, source);
    addSuffix(r, source);
    addPrefix(r, source);
    addTitleBefore(r, source);
    addTitleAfter(r, source);
    return r;
}

QStringList linesOf(const StageReport &report)
{
    QStringList lines;
    for (const Text &line : report.lines)
        lines << qs(line);
    return lines;
}

// Every entry below `folder`, hidden ones included, with its bytes (or a
// marker for a directory), so a test can see that nothing at all changed.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir root(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        QByteArray content = "<directory>";
        if (!it.fileInfo().isDir()) {
            QFile file(path);
            content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
        entries.insert(root.relativeFilePath(path), content);
    }
    return entries;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Ways to make a write fail even for root.
enum class Obstacle { None, DirectoryInTheWay, FileSizeLimit };

#ifdef Q_OS_UNIX
// Lowers the largest file this process may write, so that a write stops
// part-way; the signal the kernel would send is ignored so write() fails.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_active = false;
};
#endif

} // namespace

Q_DECLARE_METATYPE(Obstacle)

class TestStageReport : public QObject
{
    Q_OBJECT

private slots:
    void linesCarryStoredValues_data();
    void linesCarryStoredValues();
    void fileNameReplacesOnlyEightCharacters_data();
    void fileNameReplacesOnlyEightCharacters();
    void noticeNamesFile_data();
    void noticeNamesFile();
    void recognisesWindowsDeviceNames_data();
    void recognisesWindowsDeviceNames();

    void writesUtf8LinesEndedByCrLf_data();
    void writesUtf8LinesEndedByCrLf();
    void shorterReportReplacesLongerOneCompletely();
    void writesIntoWorkingFolderByDefault();
    void failedWriteLeavesFolderAsItWas_data();
    void failedWriteLeavesFolderAsItWas();

    void saveShowsNoticeBeforeWriting_data();
    void saveShowsNoticeBeforeWriting();
    void failedSaveNamesFileAndReason_data();
    void failedSaveNamesFileAndReason();
};

void TestStageReport::linesCarryStoredValues_data()
{
    QTest::addColumn<NameRecord>("record");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("full round") << fullRound(U"Marble")
                                << QStringList{"From the base string 'Marble,' you obtained:",
                                               "Original name, via quarn formula: Mabem.",
                                               "Quarn formula name, with modified vowels: Maoem.",
                                               "Modified name with suffix: Maoemtron.",
                                               "Modified name with prefix: Novamaoemtron.",
                                               "Final name, including title(s): Lord Novamaoemtron the Avenger."}
                                << "Marble.txt";

    QTest::newRow("one entry only") << entered(U"Marble")
                                    << QStringList{"From the base string 'Marble,' you obtained:",
                                                   "Original name, via quarn formula: Mabem.",
                                                   "Quarn formula name, with modified vowels: Mabem.",
                                                   "Modified name with suffix: .",
                                                   "Modified name with prefix: .",
                                                   "Final name, including title(s): Mabem."}
                                    << "Marble.txt";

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
    QTest::newRow("running name ahead of its label")
        << ahead
        << QStringList{"From the base string 'Marble,' you obtained:",     "Original name, via quarn formula: Mabem.",
                       "Quarn formula name, with modified vowels: Maoey.", "Modified name with suffix: Maoemtron.",
                       "Modified name with prefix: Novamaoemtron.",        "Final name, including title(s): Maoey."}
        << "Marble.txt";

    QTest::newRow("replaced characters only in file name")
        << entered(U"a/b")
        << QStringList{"From the base string 'a/b,' you obtained:",
                       "Original name, via quarn formula: A/ba.",
                       "Quarn formula name, with modified vowels: A/ba.",
                       "Modified name with suffix: .",
                       "Modified name with prefix: .",
                       "Final name, including title(s): A/ba."}
        << "a_b.txt";

    NameRecord raw;
    raw.baseString = U" o'Neil \"x\"\t";
    raw.phase1Name = U" lower ";
    raw.phase2Name = U"'quoted'";
    raw.phase3Name = U"a.b";
    raw.phase4Name = U"\\n";
    raw.phase5Name = U"  ";
    raw.lblOriginal = U"shown";
    raw.lblQuarnName1 = U"shown";
    QTest::newRow("values as stored") << raw
                                      << QStringList{"From the base string ' o'Neil \"x\"\t,' you obtained:",
                                                     "Original name, via quarn formula:  lower .",
                                                     "Quarn formula name, with modified vowels: 'quoted'.",
                                                     "Modified name with suffix: a.b.",
                                                     "Modified name with prefix: \\n.",
                                                     "Final name, including title(s):   ."}
                                      << " o'Neil \"x\"\t.txt";
}

void TestStageReport::linesCarryStoredValues()
{
    QFETCH(NameRecord, record);
    QFETCH(QStringList, lines);
    QFETCH(QString, fileName);

    const StageReport report = makeStageReport(record);
    QCOMPARE(linesOf(report), lines);
    QCOMPARE(qs(report.fileName), fileName);
}

void TestStageReport::fileNameReplacesOnlyEightCharacters_data()
{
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
    QTest::newRow("two in a row") << "why??"
                                  << "why__.txt";
    QTest::newRow("all eight") << "\\/|?:<>*"
                               << "________.txt";
    QTest::newRow("path-like") << "C:\\dir/file"
                               << "C__dir_file.txt";
    QTest::newRow("empty") << ""
                           << ".txt";
    QTest::newRow("double quote") << "say \"hi\""
                                  << "say \"hi\".txt";
    QTest::newRow("blanks and dots at the ends") << " .name. "
                                                 << " .name. .txt";
    QTest::newRow("dots only") << ".."
                               << "...txt";
    QTest::newRow("control characters") << "a\tb\nc\x01"
                                        << "a\tb\nc\x01.txt";
    QTest::newRow("reserved device name") << "CON"
                                          << "CON.txt";
    QTest::newRow("underscore and other punctuation") << "a_b;c,d=e%f#"
                                                      << "a_b;c,d=e%f#.txt";
    QTest::newRow("non-ASCII") << QString::fromUtf8("\xC3\x9C"
                                                    "ber/\xF0\x9F\x98\x80")
                               << QString::fromUtf8("\xC3\x9C"
                                                    "ber_\xF0\x9F\x98\x80.txt");
}

void TestStageReport::fileNameReplacesOnlyEightCharacters()
{
    QFETCH(QString, baseString);
    QFETCH(QString, fileName);

    QCOMPARE(qs(reportFileName(u32(baseString))), fileName);
}

void TestStageReport::noticeNamesFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("notice");

    QTest::newRow("Marble") << "Marble.txt"
                            << "The five stages of your base string's evolution will now be output to Marble.txt "
                               "(Check the folder that this program is in).";
    QTest::newRow("empty base string") << ".txt"
                                       << "The five stages of your base string's evolution will now be output to "
                                          ".txt (Check the folder that this program is in).";
}

void TestStageReport::noticeNamesFile()
{
    QFETCH(QString, fileName);
    QFETCH(QString, notice);

    QCOMPARE(qs(saveNotice(u32(fileName))), notice);
}

void TestStageReport::recognisesWindowsDeviceNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("reserved");

    QTest::newRow("CON") << "CON" << true;
    QTest::newRow("con.txt") << "con.txt" << true;
    QTest::newRow("NUL.txt") << "NUL.txt" << true;
    QTest::newRow("Prn.txt") << "Prn.txt" << true;
    QTest::newRow("AUX.tar.gz") << "AUX.tar.gz" << true;
    QTest::newRow("COM1") << "COM1" << true;
    QTest::newRow("LPT9.txt") << "LPT9.txt" << true;
    QTest::newRow("CON .txt") << "CON .txt" << true;
    QTest::newRow("COM0") << "COM0" << false;
    QTest::newRow("COM") << "COM.txt" << false;
    QTest::newRow("CONSOLE.txt") << "CONSOLE.txt" << false;
    QTest::newRow("LPT10") << "LPT10" << false;
    QTest::newRow("xCON.txt") << "xCON.txt" << false;
    QTest::newRow(" CON.txt") << " CON.txt" << false;
    QTest::newRow(".txt") << ".txt" << false;
    QTest::newRow("empty") << "" << false;
}

void TestStageReport::recognisesWindowsDeviceNames()
{
    QFETCH(QString, fileName);
    QFETCH(bool, reserved);

    QCOMPARE(isWindowsDeviceName(u32(fileName)), reserved);
}

void TestStageReport::writesUtf8LinesEndedByCrLf_data()
{
    QTest::addColumn<NameRecord>("record");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");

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
    const WriteResult result = writeStageReport(report, dir.path());
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());

    QCOMPARE(snapshot(dir.path()).keys(), QStringList{fileName});
    const QByteArray written = readAll(dir.filePath(fileName));
    QCOMPARE(written, bytes);

    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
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
    QCOMPARE(readAll(dir.filePath("a_b.txt")), QByteArray("From the base string 'a:b,' you obtained:\r\n"
                                                          "Original name, via quarn formula: A:ba.\r\n"
                                                          "Quarn formula name, with modified vowels: A:ba.\r\n"
                                                          "Modified name with suffix: .\r\n"
                                                          "Modified name with prefix: .\r\n"
                                                          "Final name, including title(s): A:ba.\r\n"));
}

void TestStageReport::writesIntoWorkingFolderByDefault()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const WriteResult result = writeStageReport(makeStageReport(entered(U"Marble")));
    QVERIFY(QDir::setCurrent(previous));

    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{"Marble.txt"});
}

void TestStageReport::failedWriteLeavesFolderAsItWas_data()
{
    QTest::addColumn<QString>("baseString");
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("earlierFile");

    QTest::newRow("directory with the report's name") << "Marble" << Obstacle::DirectoryInTheWay << QString();
    QTest::newRow("name too long for the file system") << QString(296, u'x') << Obstacle::None << QString();
    // Were the name cut at the NUL, the write would land on "a".
    QTest::newRow("name holding U+0000") << QString("a") + QChar(u'\0') + "b" << Obstacle::None << "a";
#ifdef Q_OS_UNIX
    QTest::newRow("write stopped part-way") << "Marble" << Obstacle::FileSizeLimit << "Marble.txt";
#endif
}

void TestStageReport::failedWriteLeavesFolderAsItWas()
{
    QFETCH(QString, baseString);
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, earlierFile);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const StageReport report = makeStageReport(fullRound(u32(baseString)));
    if (obstacle == Obstacle::DirectoryInTheWay) {
        QVERIFY(QDir(dir.path()).mkpath(qs(report.fileName)));
        QVERIFY(writeFile(dir.filePath(qs(report.fileName) + "/inside.txt"), "kept\r\n"));
    }
    if (!earlierFile.isEmpty())
        QVERIFY(writeFile(dir.filePath(earlierFile), "An earlier report\r\n"));
    const QMap<QString, QByteArray> before = snapshot(dir.path());

    WriteResult result;
    if (obstacle == Obstacle::FileSizeLimit) {
#ifdef Q_OS_UNIX
        // Room for a line or two of the report, not for all of it.
        FileSizeLimit limit(64);
        if (!limit.active())
            QSKIP("cannot lower the file size limit here");
        result = writeStageReport(report, dir.path());
#endif
    } else {
        result = writeStageReport(report, dir.path());
    }

    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(snapshot(dir.path()), before);
}

void TestStageReport::saveShowsNoticeBeforeWriting_data()
{
    QTest::addColumn<QByteArray>("earlierContent");

    QTest::newRow("new file") << QByteArray();
    QTest::newRow("earlier file replaced")
        << QByteArray("An earlier report that is longer than the new one will be, by a good margin.\r\n"
                      "From the base string 'Marble,' you obtained:\r\n"
                      "Original name, via quarn formula: Mabem.\r\n"
                      "Quarn formula name, with modified vowels: Mabem.\r\n"
                      "Modified name with suffix: Mabemomat.\r\n"
                      "Modified name with prefix: Ultramabemomat.\r\n"
                      "Final name, including title(s): Grand Ultramabemomat the Fourth.\r\n");
}

void TestStageReport::saveShowsNoticeBeforeWriting()
{
    QFETCH(QByteArray, earlierContent);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Marble.txt");
    if (!earlierContent.isEmpty())
        QVERIFY(writeFile(path, earlierContent));

    const NameRecord record = fullRound(U"Marble");
    const NameRecord copy = record;
    QStringList shown;
    QList<bool> existedWhenShown;
    QList<QByteArray> contentWhenShown;
    saveStageReport(
        record,
        [&](const QString &text) {
            shown << text;
            existedWhenShown << QFileInfo::exists(path);
            contentWhenShown << readAll(path);
        },
        dir.path());

    QCOMPARE(shown, QStringList{"The five stages of your base string's evolution will now be output to Marble.txt "
                                "(Check the folder that this program is in)."});
    QCOMPARE(existedWhenShown.first(), !earlierContent.isEmpty());
    QCOMPARE(contentWhenShown.first(), earlierContent);

    QCOMPARE(snapshot(dir.path()).keys(), QStringList{"Marble.txt"});
    QCOMPARE(readAll(path), QByteArray("From the base string 'Marble,' you obtained:\r\n"
                                       "Original name, via quarn formula: Mabem.\r\n"
                                       "Quarn formula name, with modified vowels: Maoem.\r\n"
                                       "Modified name with suffix: Maoemtron.\r\n"
                                       "Modified name with prefix: Novamaoemtron.\r\n"
                                       "Final name, including title(s): Lord Novamaoemtron the Avenger.\r\n"));
    QVERIFY(record == copy);
}

void TestStageReport::failedSaveNamesFileAndReason_data()
{
    QTest::addColumn<QString>("baseString");
    QTest::addColumn<Obstacle>("obstacle");

    QTest::newRow("directory with the report's name") << "Marble" << Obstacle::DirectoryInTheWay;
    QTest::newRow("name too long for the file system") << QString(296, u'x') << Obstacle::None;
}

void TestStageReport::failedSaveNamesFileAndReason()
{
    QFETCH(QString, baseString);
    QFETCH(Obstacle, obstacle);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = baseString + ".txt";
    if (obstacle == Obstacle::DirectoryInTheWay)
        QVERIFY(QDir(dir.path()).mkdir(fileName));
    const QMap<QString, QByteArray> before = snapshot(dir.path());

    const NameRecord record = fullRound(u32(baseString));
    const NameRecord copy = record;
    const QString reason = writeStageReport(makeStageReport(record), dir.path()).error;
    QVERIFY(!reason.isEmpty());

    QStringList shown;
    saveStageReport(
        record, [&](const QString &text) { shown << text; }, dir.path());

    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], qs(saveNotice(u32(fileName))));
    QVERIFY2(shown[1].contains(fileName), qPrintable(shown[1]));
    QVERIFY2(shown[1].contains(reason), qPrintable(shown[1]));
    QVERIFY(shown[1] != shown[0]);
    QCOMPARE(snapshot(dir.path()), before);
    QVERIFY(record == copy);
}

QTEST_APPLESS_MAIN(TestStageReport)

#include "tst_stagereport.moc"
