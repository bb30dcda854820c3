#include "engine/namerecord.h"
#include "records.h"
#include "report/stagereport.h"
#include "restorers.h"
#include "scriptedsource.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace kvt;

namespace {
// How dialogs set the user's text apart from the words around it.
const QString Fsi(QChar(0x2068));
const QString Pdi(QChar(0x2069));
} // namespace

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
        if (it.fileInfo().isSymLink()) {
            content = "<link to " + QFile::encodeName(it.fileInfo().symLinkTarget()) + ">";
        } else if (!it.fileInfo().isDir() && !it.fileInfo().isFile()) {
            content = "<special file>";
        } else if (!it.fileInfo().isDir()) {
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
enum class Obstacle {
    None,
    DirectoryInTheWay,
    LinkToAFileElsewhere,
    DanglingLink,
    LoopingLink,
    Fifo,
    DeviceNode,
    FileSizeLimit,
    SyncFails,
    FolderRemoved,
};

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
    void fileNameReplacesUnsafeCharacters_data();
    void fileNameReplacesUnsafeCharacters();
    void reportKeepsItsSixLines_data();
    void reportKeepsItsSixLines();
    void noticeNamesTheRealFolder_data();
    void noticeNamesTheRealFolder();
    void userTextIsIsolatedAndWhole_data();
    void userTextIsIsolatedAndWhole();
    void recognisesWindowsDeviceNames_data();
    void recognisesWindowsDeviceNames();

    void choosesAFolderThatTakesFiles_data();
    void choosesAFolderThatTakesFiles();
    void fallsBackWhenTheWorkingFolderIsGone();

    void writesUtf8LinesEndedByCrLf_data();
    void writesUtf8LinesEndedByCrLf();
    void shorterReportReplacesLongerOneCompletely();
    void longNamesSaveEveryTime_data();
    void longNamesSaveEveryTime();
    void failedWriteLeavesFolderAsItWas_data();
    void failedWriteLeavesFolderAsItWas();

    void saveShowsNoticeBeforeWriting_data();
    void saveShowsNoticeBeforeWriting();
    void saveAsksBeforeReplacingAnotherFile_data();
    void saveAsksBeforeReplacingAnotherFile();
    void failedSaveNamesFileFolderAndReason_data();
    void failedSaveNamesFileFolderAndReason();
    void noticeInTheProgramsFolderKeepsItsWords();

    void recognisesExactlyItsOwnReports_data();
    void recognisesExactlyItsOwnReports();
    void replacesWithoutAQuestionOnlyItsOwnWritableReport_data();
    void replacesWithoutAQuestionOnlyItsOwnWritableReport();
    void neverReplacesAFileThatChangedMeanwhile_data();
    void neverReplacesAFileThatChangedMeanwhile();
    void savesIntoTheWorkingFolderWhateverItsName_data();
    void savesIntoTheWorkingFolderWhateverItsName();
    void savesIntoAFolderDeeperThanMaxPath();
    void anotherUserSavesIntoADropBox();
    void temporaryIsPrivateUntilComplete_data();
    void temporaryIsPrivateUntilComplete();
    void temporaryIsHiddenWhileItExists_data();
    void temporaryIsHiddenWhileItExists();
    void killedSaveLeavesNoStrayFile_data();
    void killedSaveLeavesNoStrayFile();
    void removesOnlyItsOwnStaleTemporaries_data();
    void removesOnlyItsOwnStaleTemporaries();
    void homeFallsBackToTheUserDatabase();
    void homeThatIsAFileIsNamedAsSuch();
    void failedFolderSyncIsReported_data();
    void failedFolderSyncIsReported();
    void deviceNamesAreRefusedBeforeAnyQuestionOnWindows_data();
    void deviceNamesAreRefusedBeforeAnyQuestionOnWindows();
    void heldFileIsRefusedBeforeAnyQuestion_data();
    void heldFileIsRefusedBeforeAnyQuestion();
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
                                      << " o'Neil _x__.txt";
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

void TestStageReport::fileNameReplacesUnsafeCharacters_data()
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
    // Windows refuses the double quote in file names.
    QTest::newRow("double quote") << "say \"hi\""
                                  << "say _hi_.txt";
    QTest::newRow("blanks and dots at the ends") << " .name. "
                                                 << " .name. .txt";
    QTest::newRow("dots only") << ".."
                               << "...txt";
    QTest::newRow("control characters") << "a\tb\nc\x01\x1f\x7f"
                                        << "a_b_c___.txt";
    QTest::newRow("escape sequence") << "\x1b[31mred"
                                     << "_[31mred.txt";
    QTest::newRow("NUL") << QString("a") + QChar(u'\0') + "b"
                         << "a_b.txt";
    // clang-format off
    QTest::newRow("next line U+0085") << QString::fromUtf8("a\u0085b") << "a_b.txt";
    QTest::newRow("terminal escape introducer U+009B") << QString::fromUtf8("\u009B31mred") << "_31mred.txt";
    QTest::newRow("all of U+0080 to U+009F") << QString::fromUtf8("\u0080\u0090\u009F") << "___.txt";
    QTest::newRow("line and paragraph separators") << QString::fromUtf8("a\u2028b\u2029c") << "a_b_c.txt";
    QTest::newRow("no-break space and Latin-1 letters stay") << QString::fromUtf8("\u00A0\u00E9") << QString::fromUtf8("\u00A0\u00E9.txt");
    // clang-format on
    QTest::newRow("reserved device name") << "CON"
                                          << "CON.txt";
    QTest::newRow("underscore and other punctuation") << "a_b;c,d=e%f#"
                                                      << "a_b;c,d=e%f#.txt";
    QTest::newRow("non-ASCII") << QString::fromUtf8("\xC3\x9C"
                                                    "ber/\xF0\x9F\x98\x80")
                               << QString::fromUtf8("\xC3\x9C"
                                                    "ber_\xF0\x9F\x98\x80.txt");
}

void TestStageReport::fileNameReplacesUnsafeCharacters()
{
    QFETCH(QString, baseString);
    QFETCH(QString, fileName);

    QCOMPARE(qs(reportFileName(u32(baseString))), fileName);
}

void TestStageReport::reportKeepsItsSixLines_data()
{
    QTest::addColumn<QString>("baseString");
    QTest::addColumn<QString>("line1");

    QTest::newRow("line feed") << "a\nb"
                               << "From the base string 'a b,' you obtained:";
    QTest::newRow("CR LF is one break") << "a\r\nb"
                                        << "From the base string 'a b,' you obtained:";
    QTest::newRow("lone CR, form feed, line and paragraph separators")
        << QString::fromUtf8("a\rb\fc\u2028d\u2029e\u0085f") << "From the base string 'a b c d e f,' you obtained:";
    QTest::newRow("tab and escape stay") << "a\tb\x1b"
                                         << "From the base string 'a\tb\x1b,' you obtained:";
}

void TestStageReport::reportKeepsItsSixLines()
{
    QFETCH(QString, baseString);
    QFETCH(QString, line1);

    const StageReport report = makeStageReport(fullRound(u32(baseString)));
    QCOMPARE(qs(report.lines[0]), line1);
    const QByteArray bytes = reportBytes(report);
    QCOMPARE(bytes.count("\r\n"), 6);
    QCOMPARE(bytes.count('\n'), 6);
    QCOMPARE(bytes.count('\r'), 6);
    QVERIFY(bytes.endsWith("\r\n"));
}

void TestStageReport::noticeNamesTheRealFolder_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("programFolder");
    QTest::addColumn<QString>("notice");

    const QString start = "The five stages of your base string's evolution will now be output to ";
    QTest::newRow("another folder") << "Marble.txt"
                                    << "/home/ann" << false
                                    << start + Fsi + "Marble.txt" + Pdi + " (Check the folder " + Fsi +
                                           QDir::toNativeSeparators("/home/ann") + Pdi + ").";
    QTest::newRow("a relative folder is named in full")
        << "Marble.txt"
        << "." << false
        << start + Fsi + "Marble.txt" + Pdi + " (Check the folder " + Fsi +
               QDir::toNativeSeparators(QDir::currentPath()) + Pdi + ").";
    const QString deep =
        "/home/ann/Documents/Clients/Client-Northwind-Traders-International/Annual-and-Quarterly-Reports/2026";
    QTest::newRow("a long folder is named whole")
        << "Marble.txt" << deep << false
        << start + Fsi + "Marble.txt" + Pdi + " (Check the folder " + Fsi + QDir::toNativeSeparators(deep) + Pdi + ").";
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

    QCOMPARE(saveNotice(u32(fileName), folder, programFolder), notice);
}

void TestStageReport::userTextIsIsolatedAndWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");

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
    // clang-format off
    QTest::newRow("CONIN$") << "CONIN$" << true;
    QTest::newRow("conout$.txt") << "conout$.txt" << true;
    QTest::newRow("COM0") << "COM0" << true;
    QTest::newRow("lpt0.txt") << "lpt0.txt" << true;
    QTest::newRow("COM superscript one") << QString::fromUtf8("COM\u00B9.txt") << true;
    QTest::newRow("COM superscript two") << QString::fromUtf8("com\u00B2") << true;
    QTest::newRow("LPT superscript three") << QString::fromUtf8("LPT\u00B3.txt") << true;
    QTest::newRow("LPT superscript four") << QString::fromUtf8("LPT\u2074.txt") << false;
    QTest::newRow("CONIN") << "CONIN.txt" << false;
    QTest::newRow("CONOUT$$") << "CONOUT$$.txt" << false;
    // clang-format on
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

void TestStageReport::choosesAFolderThatTakesFiles_data()
{
    QTest::addColumn<QString>("current");   // "ok", "gone" or "read-only"
    QTest::addColumn<QString>("documents"); // "ok", "missing" or "blocked"
    QTest::addColumn<QString>("chosen");    // "current", "documents" or "home"

    QTest::newRow("working folder") << "ok"
                                    << "ok"
                                    << "current";
    QTest::newRow("working folder gone") << "gone"
                                         << "ok"
                                         << "documents";
    QTest::newRow("documents made when missing") << "gone"
                                                 << "missing"
                                                 << "documents";
    QTest::newRow("documents cannot be made") << "gone"
                                              << "blocked"
                                              << "home";
#ifdef Q_OS_UNIX
    if (::geteuid() != 0)
        QTest::newRow("working folder read-only") << "read-only"
                                                  << "ok"
                                                  << "documents";
#endif
}

void TestStageReport::choosesAFolderThatTakesFiles()
{
    QFETCH(QString, current);
    QFETCH(QString, documents);
    QFETCH(QString, chosen);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString currentPath = dir.filePath("current");
    const QString documentsPath = dir.filePath(documents == "blocked" ? "file/Documents" : "home/Documents");
    const QString homePath = dir.filePath("home");
    QVERIFY(QDir().mkpath(homePath));
    if (current != "gone")
        QVERIFY(QDir().mkpath(currentPath));
    std::optional<PermissionRestorer> restore;
    if (current == "read-only") {
        restore.emplace(currentPath);
        QVERIFY(QFile::setPermissions(currentPath, QFile::ReadOwner | QFile::ExeOwner));
    }
    if (documents == "ok")
        QVERIFY(QDir().mkpath(documentsPath));
    if (documents == "blocked")
        QVERIFY(writeFile(dir.filePath("file"), "a file where a folder would go"));

    const QString expected = chosen == "current" ? currentPath : chosen == "documents" ? documentsPath : homePath;
    const ReportFolder folder = chooseReportFolder(ReportFolder::open(currentPath), documentsPath, homePath);
    QCOMPARE(folder.path(), expected);
    QVERIFY(folder.isOpen());
    if (chosen == "documents")
        QVERIFY(QFileInfo(documentsPath).isDir());
}

void TestStageReport::fallsBackWhenTheWorkingFolderIsGone()
{
#ifndef Q_OS_UNIX
    QSKIP("a working folder cannot be removed while in use here");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = dir.filePath("home");
    QVERIFY(QDir().mkpath(home));
    const EnvironmentRestorer restoreHome("HOME"), restoreConfig("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    QVERIFY(QDir().mkpath(dir.filePath("gone")));
    const WorkingFolderRestorer restoreFolder(dir.filePath("gone"));
    QVERIFY(QDir().rmdir(dir.filePath("gone")));

    const ReportFolder chosen = chooseReportFolder();
    QCOMPARE(chosen.path(), QDir(home).filePath("Documents"));
    QVERIFY(chosen.isOpen());
    QVERIFY(QFileInfo(chosen.path()).isDir());
#endif
}

void TestStageReport::longNamesSaveEveryTime_data()
{
    QTest::addColumn<QString>("baseString");
    // Names of 245 to 255 bytes once left no room for the temporary file's
    // longer name.
    for (const int bytes : {245, 250, 255})
        QTest::addRow("%d bytes", bytes) << QString(bytes - 4, u'x');
    QTest::newRow("255 bytes of two-byte characters and .txt") << QString(125, QChar(0xE9)) + "x";
}

void TestStageReport::longNamesSaveEveryTime()
{
    QFETCH(QString, baseString);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const StageReport first = makeStageReport(entered(u32(baseString)));
    const StageReport second = makeStageReport(fullRound(u32(baseString)));
    for (const StageReport *report : {&first, &second, &first}) {
        const WriteResult result = writeStageReport(*report, dir.path());
        QVERIFY2(result.ok, qPrintable(result.error));
    }
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{baseString + ".txt"});
    QCOMPARE(readAll(dir.filePath(baseString + ".txt")), reportBytes(first));
}

void TestStageReport::failedWriteLeavesFolderAsItWas_data()
{
    QTest::addColumn<QString>("baseString");
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("earlierFile");
    QTest::addColumn<QString>("reason");

    QTest::newRow("directory with the report's name")
        << "Marble" << Obstacle::DirectoryInTheWay << QString() << "the name is taken by a folder";
    QTest::newRow("name too long for the file system")
        << QString(252, u'x') << Obstacle::None << QString() << "the name is too long for a file name";
    QTest::newRow("folder removed") << "Marble" << Obstacle::FolderRemoved << QString()
                                    << "the folder no longer exists";
    QTest::newRow("sync fails") << "Marble" << Obstacle::SyncFails << "Marble.txt"
                                << "the disk reported an input/output error";
#ifdef Q_OS_UNIX
    const QString link = "the name is taken by a link, which is never written through";
    const QString special = "the name is taken by a special file (a pipe, socket or device)";
    QTest::newRow("link to a file in another folder")
        << "Marble" << Obstacle::LinkToAFileElsewhere << QString() << link;
    QTest::newRow("dangling link") << "Marble" << Obstacle::DanglingLink << QString() << link;
    QTest::newRow("looping link") << "Marble" << Obstacle::LoopingLink << QString() << link;
    QTest::newRow("named pipe") << "Marble" << Obstacle::Fifo << QString() << special;
    QTest::newRow("device node") << "Marble" << Obstacle::DeviceNode << QString() << special;
    QTest::newRow("write stopped part-way") << "Marble" << Obstacle::FileSizeLimit << "Marble.txt"
                                            << "the file would be larger than allowed";
#endif
}

namespace {

// Stands in for a sync that the disk or a network file system fails.
bool failingSync(qintptr)
{
#ifdef Q_OS_WIN
    SetLastError(ERROR_IO_DEVICE);
#else
    errno = EIO;
#endif
    return false;
}

// Puts `obstacle` in the way of `name` in `folder`; `elsewhere` is a second
// folder a link may point into. False when this system cannot make it.
bool placeObstacle(Obstacle obstacle, const QString &folder, const QString &name,
                   [[maybe_unused]] const QString &elsewhere)
{
    const QString path = QDir(folder).filePath(name);
    switch (obstacle) {
    case Obstacle::DirectoryInTheWay:
        return QDir(folder).mkpath(name) && writeFile(path + "/inside.txt", "kept\r\n");
    case Obstacle::FolderRemoved:
        return QDir(folder).removeRecursively();
#ifdef Q_OS_UNIX
    case Obstacle::LinkToAFileElsewhere:
        return writeFile(QDir(elsewhere).filePath(name), "someone else's file\n") &&
               ::symlink(QFile::encodeName(QDir(elsewhere).filePath(name)).constData(),
                         QFile::encodeName(path).constData()) == 0;
    case Obstacle::DanglingLink:
        return ::symlink(QFile::encodeName(QDir(elsewhere).filePath("new.txt")).constData(),
                         QFile::encodeName(path).constData()) == 0;
    case Obstacle::LoopingLink:
        return ::symlink(QFile::encodeName(name).constData(), QFile::encodeName(path).constData()) == 0;
    case Obstacle::Fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Obstacle::DeviceNode:
        // The null device's numbers; only root may make one.
        return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
#endif
    default:
        return true;
    }
}

} // namespace

void TestStageReport::failedWriteLeavesFolderAsItWas()
{
    QFETCH(QString, baseString);
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, earlierFile);
    QFETCH(QString, reason);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath("folder"), elsewhere = root.filePath("elsewhere");
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(elsewhere));
    const StageReport report = makeStageReport(fullRound(u32(baseString)));
    if (!earlierFile.isEmpty())
        QVERIFY(writeFile(QDir(folder).filePath(earlierFile), "An earlier report\r\n"));
    if (!placeObstacle(obstacle, folder, qs(report.fileName), elsewhere))
        QSKIP("this system cannot make that obstacle here");
    const QMap<QString, QByteArray> before = snapshot(root.path());

    WriteResult result;
    if (obstacle == Obstacle::FileSizeLimit) {
#ifdef Q_OS_UNIX
        // Room for a line or two of the report, not for all of it.
        FileSizeLimit limit(64);
        if (!limit.active())
            QSKIP("cannot lower the file size limit here");
        result = writeStageReport(report, folder);
#endif
    } else {
        WriteHooks hooks;
        if (obstacle == Obstacle::SyncFails)
            hooks.syncFile = failingSync;
        result = writeStageReport(report, folder, hooks);
    }

    QVERIFY(!result.ok);
    QCOMPARE(result.error, reason);
    QCOMPARE(snapshot(root.path()), before);
}

namespace {

// Records the boxes Save shows and answers its questions from a queue (an
// empty one answers No).
struct SaveRecorder
{
    QStringList messages;
    QStringList questions;
    QList<bool> answers;
    std::function<void()> whileNoticeOpen;
    std::function<void()> whileAsked;

    SaveDialogs dialogs()
    {
        return {[this](const QString &text) {
                    messages << text;
                    if (messages.size() == 1 && whileNoticeOpen)
                        whileNoticeOpen();
                },
                [this](const QString &text) {
                    questions << text;
                    if (whileAsked)
                        whileAsked();
                    return answers.isEmpty() ? false : answers.takeFirst();
                }};
    }
};

} // namespace

void TestStageReport::saveShowsNoticeBeforeWriting_data()
{
    QTest::addColumn<QByteArray>("earlierContent");

    QTest::newRow("new file") << QByteArray();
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
    if (!earlierContent.isEmpty())
        QVERIFY(writeFile(path, earlierContent));

    const NameRecord record = fullRound(U"Marble");
    const NameRecord copy = record;
    SaveRecorder boxes;
    QByteArray contentDuringNotice = "<not read>";
    boxes.whileNoticeOpen = [&] { contentDuringNotice = readAll(path); };
    saveStageReport(record, boxes.dialogs(), dir.path());

    QCOMPARE(boxes.messages, QStringList{saveNotice(U"Marble.txt", dir.path(), false)});
    QVERIFY(boxes.questions.isEmpty());
    QCOMPARE(contentDuringNotice, earlierContent);
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{"Marble.txt"});
    QCOMPARE(readAll(path), reportBytes(makeStageReport(record)));
    QVERIFY(record == copy);
}

void TestStageReport::saveAsksBeforeReplacingAnotherFile_data()
{
    QTest::addColumn<QString>("baseString");
    QTest::addColumn<QByteArray>("earlierContent");
    QTest::addColumn<bool>("answer");

    const QByteArray shopping = "eggs\nflour\nmilk\n";
    QTest::newRow("a shopping list, kept") << "notes" << shopping << false;
    QTest::newRow("a shopping list, replaced") << "notes" << shopping << true;
    QTest::newRow("an empty file, kept") << "notes" << QByteArray() << false;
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
    boxes.answers << answer;
    saveStageReport(record, boxes.dialogs(), dir.path());

    QCOMPARE(boxes.messages.size(), 1); // the notice, and no failure
    QCOMPARE(boxes.questions, QStringList{Fsi + fileName + Pdi + " already exists in " + Fsi +
                                          QDir::toNativeSeparators(dir.path()) + Pdi + ". Do you want to replace it?"});
    QCOMPARE(readAll(dir.filePath(fileName)), answer ? reportBytes(makeStageReport(record)) : earlierContent);
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{fileName});
}

void TestStageReport::failedSaveNamesFileFolderAndReason_data()
{
    QTest::addColumn<QString>("baseString");
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("reason");

    QTest::newRow("directory with the report's name")
        << "Marble" << Obstacle::DirectoryInTheWay << "the name is taken by a folder";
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
    const NameRecord record = fullRound(u32(baseString));
    const NameRecord copy = record;
    const Text fileName = reportFileName(record.baseString);

    SaveRecorder boxes;
    if (obstacle == Obstacle::FolderRemoved)
        boxes.whileNoticeOpen = [&] { QDir(folder).removeRecursively(); };
    if (obstacle == Obstacle::FolderRemoved || obstacle == Obstacle::SyncFails)
        QVERIFY(writeFile(QDir(folder).filePath(qs(fileName)), reportBytes(makeStageReport(entered(U"Marble")))));
    else
        QVERIFY(placeObstacle(obstacle, folder, qs(fileName), root.path()));
    QMap<QString, QByteArray> before = snapshot(root.path());
    WriteHooks hooks;
    if (obstacle == Obstacle::SyncFails)
        hooks.syncFile = failingSync;
    saveStageReport(record, boxes.dialogs(), folder, hooks);

    QCOMPARE(boxes.messages.size(), 2);
    QCOMPARE(boxes.messages[0], saveNotice(fileName, folder, false));
    QCOMPARE(boxes.messages[1], "The file " + displayedName(qs(fileName)) + " could not be written in the folder " +
                                    Fsi + QDir::toNativeSeparators(folder) + Pdi + ": " + reason + ".");
    if (obstacle == Obstacle::FolderRemoved)
        before = {};
    QCOMPARE(snapshot(root.path()), before);
    QVERIFY(record == copy);
}

void TestStageReport::noticeInTheProgramsFolderKeepsItsWords()
{
    // A portable copy saves beside itself, as the notice's own words say, and
    // names that folder.
    const QString folder = QCoreApplication::applicationDirPath();
    const QString path = QDir(folder).filePath("Marble.txt");
    QVERIFY(!QFileInfo::exists(path));
    SaveRecorder boxes;
    saveStageReport(entered(U"Marble"), boxes.dialogs(), folder);
    const bool written = QFile::remove(path);
    QCOMPARE(boxes.messages, QStringList{"The five stages of your base string's evolution will now be output to " +
                                         Fsi + "Marble.txt" + Pdi + " (Check the folder that this program is in, " +
                                         Fsi + QDir::toNativeSeparators(folder) + Pdi + ")."});
    QVERIFY(written);
}

namespace {

// The bytes Save writes after `base` was entered.
QByteArray exactReport(TextView base = U"Marble")
{
    return reportBytes(makeStageReport(entered(base)));
}

#ifdef Q_OS_UNIX
// Runs `body` in a forked child and gives its exit status, or minus the
// signal that ended it.
int inChild(const std::function<int()> &body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1000;
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

// The unprivileged user of Debian systems.
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

bool becomeNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(NoGroup) == 0 && ::setuid(Nobody) == 0;
}

bool setAge(const QString &path, int seconds)
{
    const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}
#else
bool setAge(const QString &path, int seconds)
{
    // Folders too, and links themselves rather than what they point to.
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                           FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= quint64(seconds) * 10000000;
    const FILETIME then{t.LowPart, t.HighPart};
    const bool done = SetFileTime(h, nullptr, &then, &then) != 0;
    CloseHandle(h);
    return done;
}
#endif

// What a file sync hook saw of the temporary file and its folder.
struct SeenWhileSyncing
{
    QString folder;
    unsigned mode = 0;
    QStringList entries;
    QStringList visibleEntries;
};
SeenWhileSyncing seen;

bool recordingSync(qintptr handle)
{
#ifdef Q_OS_UNIX
    struct stat st
    {
    };
    seen.mode = ::fstat(int(handle), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
#endif
    seen.entries = snapshot(seen.folder).keys();
    seen.visibleEntries = QDir(seen.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    return syncToDisk(handle);
}

} // namespace

void TestStageReport::recognisesExactlyItsOwnReports_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("isReport");

    const QByteArray report = exactReport();
    QByteArray lf = report;
    lf.replace("\r\n", "\n");
    QByteArray swapped = report;
    swapped.replace("Original name, via quarn", "Quarn formula name, with");
    // clang-format off
    QTest::newRow("a report") << report << true;
    QTest::newRow("a report of an empty record") << reportBytes(makeStageReport(NameRecord{})) << true;
    QTest::newRow("a full round with non-ASCII names") << reportBytes(makeStageReport(fullRound(U"\u00C4rmel \U0001F600", U"\u00DCber"))) << true;
    QTest::newRow("a report with a line of notes") << report + "My notes: call Ann.\r\n" << false;
    QTest::newRow("a chapter that begins like one") << QByteArray("From the base string 'is how my chapter begins.\r\nIt goes on.\r\n") << false;
    QTest::newRow("line feeds only") << lf << false;
    QTest::newRow("no line break after the sixth line") << report.chopped(2) << false;
    QTest::newRow("a byte-order mark before it") << "\xEF\xBB\xBF" + report << false;
    QTest::newRow("a blank after it") << report + " " << false;
    QTest::newRow("five lines") << report.left(report.lastIndexOf("Final")) << false;
    QTest::newRow("a line's words changed") << swapped << false;
    QTest::newRow("a lone CR inside a value") << QByteArray(report).replace("Mabem.", "Ma\rbem.") << false;
    QTest::newRow("a line separator inside a value") << QByteArray(report).replace("Mabem.", "Ma\xE2\x80\xA8" "bem.") << false;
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
    QTest::addColumn<QByteArray>("earlierContent");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");

    const QByteArray report = reportBytes(makeStageReport(fullRound(U"Marble", U"Ultra")));
    const QByteArray notes = report + "Notes: Ann liked the third one.\r\n";
    const QByteArray chapter = "From the base string 'is how my chapter begins.\r\nChapter two follows.\r\n";
    // clang-format off
    QTest::newRow("an earlier report: replaced") << report << false << false << false;
    QTest::newRow("a report with the user's notes: kept") << notes << false << false << true;
    QTest::newRow("a report with the user's notes: replaced on Yes") << notes << false << true << true;
    QTest::newRow("a chapter that begins like a report: kept") << chapter << false << false << true;
    QTest::newRow("a read-only report: kept") << report << true << false << true;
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

    const QStringList question{replaceQuestion(U"Marble.txt", dir.path(), readOnly)};
    QCOMPARE(boxes.questions, asked ? question : QStringList());
    if (readOnly)
        QVERIFY(question[0].contains(" and is read-only. Do you want to replace it?"));
    QCOMPARE(boxes.messages.size(), 1); // the notice, and no failure
    const bool replaced = !asked || answer;
    QCOMPARE(readAll(path), replaced ? reportBytes(makeStageReport(record)) : earlierContent);
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{"Marble.txt"});
    // The owner's, the group's and the others' bits; the "user" ones say what this user may do.
    const QFile::Permissions modeBits(0x7077);
    if (readOnly)
        QCOMPARE(QFileInfo(path).permissions() & modeBits, readOnlyPermissions & modeBits);
}

namespace {
enum class Change { Appears, SwappedIn, EditedInPlace, Removed };

// Renames `from` to `to` in one step, in place of whatever `to` is.
bool renameOver(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}
} // namespace

void TestStageReport::neverReplacesAFileThatChangedMeanwhile_data()
{
    QTest::addColumn<QByteArray>("earlierContent"); // none when null
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("whileAsked"); // else just before the replace

    const QByteArray report = exactReport(), notes = "eggs\nflour\n";
    // clang-format off
    QTest::newRow("a file appears where none was, just before the replace") << QByteArray() << int(Change::Appears) << false;
    QTest::newRow("the user's file swapped in for a report, just before the replace") << report << int(Change::SwappedIn) << false;
    QTest::newRow("a report edited in place, just before the replace") << report << int(Change::EditedInPlace) << false;
    QTest::newRow("a report removed, just before the replace") << report << int(Change::Removed) << false;
    QTest::newRow("another file swapped in while the question is open") << notes << int(Change::SwappedIn) << true;
    QTest::newRow("the file asked about edited while the question is open") << notes << int(Change::EditedInPlace) << true;
    // clang-format on
}

void TestStageReport::neverReplacesAFileThatChangedMeanwhile()
{
    QFETCH(QByteArray, earlierContent);
    QFETCH(int, change);
    QFETCH(bool, whileAsked);

    for (const bool unnamed : {true, false}) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("Marble.txt");
        if (!earlierContent.isNull())
            QVERIFY(writeFile(path, earlierContent));
        const QByteArray thesis = "Chapter 1\r\nThe user's own words.\r\n";
        QByteArray expected;
        const auto makeChange = [&] {
            switch (Change(change)) {
            case Change::Appears:
                writeFile(path, thesis);
                expected = thesis;
                break;
            case Change::SwappedIn:
                writeFile(dir.filePath("thesis.txt"), thesis);
                renameOver(dir.filePath("thesis.txt"), path);
                expected = thesis;
                break;
            case Change::EditedInPlace: {
                QFile file(path);
                file.open(QIODevice::Append);
                file.write("My notes.\r\n");
                expected = earlierContent + "My notes.\r\n";
                break;
            }
            case Change::Removed:
                QFile::remove(path);
                break;
            }
        };

        SaveRecorder boxes;
        WriteHooks hooks;
        hooks.unnamedTemporary = unnamed;
        if (whileAsked) {
            boxes.answers << true;
            boxes.whileAsked = makeChange;
        } else {
            hooks.beforeReplace = makeChange;
        }
        const Text fileName = U"Marble.txt";
        saveStageReport(entered(U"Marble"), boxes.dialogs(), dir.path(), hooks);

        QCOMPARE(boxes.messages.size(), 2);
        QCOMPARE(boxes.messages[1], saveFailureText(fileName, dir.path(), "the file changed while it was being saved"));
        QCOMPARE(readAll(path), expected);
        QCOMPARE(snapshot(dir.path()).keys(), expected.isNull() ? QStringList() : QStringList{"Marble.txt"});
    }
}

void TestStageReport::savesIntoTheWorkingFolderWhateverItsName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("a name that is no UTF-8, beside its decoded twin") << "undecodable";
    QTest::newRow("deeper than PATH_MAX") << "deep";
}

void TestStageReport::savesIntoTheWorkingFolderWhateverItsName()
{
    QFETCH(QString, folder);
#ifndef Q_OS_UNIX
    QSKIP("folder names are UTF-16 here, and long paths are tested through \\\\?\\");
#else
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QByteArray base = QFile::encodeName(root.path());
    // Documents of a home of its own, so a wrong choice shows.
    const EnvironmentRestorer restoreHome("HOME"), restoreConfig("XDG_CONFIG_HOME");
    qputenv("HOME", base + "/home");
    qputenv("XDG_CONFIG_HOME", base + "/config");
    QString shownFolder = root.path();
    {
        const WorkingFolderRestorer restoreFolder;
        if (folder == "undecodable") {
            QCOMPARE(::mkdir(base + "/Fotos-M\xfcnchen", 0755), 0);
            QCOMPARE(::mkdir(base + "/Fotos-M\xef\xbf\xbdnchen", 0755), 0);
            QCOMPARE(::chdir(base + "/Fotos-M\xfcnchen"), 0);
            shownFolder += QString::fromUtf8("/Fotos-M\xef\xbf\xbdnchen");
        } else {
            QCOMPARE(::chdir(base.constData()), 0);
            const QByteArray name(250, 'd');
            for (int depth = 0; depth < 20; ++depth) {
                QCOMPARE(::mkdir(name.constData(), 0755), 0);
                QCOMPARE(::chdir(name.constData()), 0);
                shownFolder += "/" + QString::fromLatin1(name);
            }
            QVERIFY(shownFolder.size() > PATH_MAX);
        }

        SaveRecorder boxes;
        saveStageReport(entered(U"Marble"), boxes.dialogs(), {});
        QCOMPARE(boxes.messages, QStringList{saveNotice(U"Marble.txt", shownFolder, false)});
        QFile written("Marble.txt");
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), exactReport());
    }
    QVERIFY(!QFileInfo::exists(root.filePath("home/Documents/Marble.txt")));
    if (folder == "undecodable")
        QVERIFY(QDir(QString::fromUtf8(base + "/Fotos-M\xef\xbf\xbdnchen")).isEmpty());
    // QDir stops at PATH_MAX; rm does not.
    QCOMPARE(QProcess::execute("rm", {"-rf", "--", root.path()}), 0);
#endif
}

void TestStageReport::savesIntoAFolderDeeperThanMaxPath()
{
#ifndef Q_OS_WIN
    QSKIP("POSIX systems hold the working folder by a descriptor instead, tested above");
#else
    const auto longPath = [](const QString &path) {
        return (QStringLiteral("\\\\?\\") + QDir::toNativeSeparators(path)).toStdWString();
    };
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QStringList levels{root.path()};
    for (int depth = 0; depth < 4; ++depth) {
        levels << levels.last() + "/" + QString(100, u'd');
        QVERIFY(CreateDirectoryW(longPath(levels.last()).c_str(), nullptr));
    }
    const QString folder = levels.last();
    QVERIFY(folder.size() > MAX_PATH);

    SaveRecorder boxes;
    saveStageReport(entered(U"Marble"), boxes.dialogs(), folder);
    QCOMPARE(boxes.messages, QStringList{saveNotice(U"Marble.txt", folder, false)});
    const std::wstring file = longPath(folder + "/Marble.txt");
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(h != INVALID_HANDLE_VALUE);
    QByteArray written(4096, '\0');
    DWORD got = 0;
    const bool read = ReadFile(h, written.data(), DWORD(written.size()), &got, nullptr);
    CloseHandle(h);
    written.truncate(got);
    QVERIFY(read);
    QCOMPARE(written, exactReport());
    QVERIFY(DeleteFileW(file.c_str()));
    while (levels.size() > 1)
        QVERIFY(RemoveDirectoryW(longPath(levels.takeLast()).c_str()));
#endif
}

void TestStageReport::anotherUserSavesIntoADropBox()
{
#ifndef Q_OS_UNIX
    QSKIP("a folder one may write but not read is a POSIX matter");
#else
    if (::geteuid() != 0)
        QSKIP("acting as a second user needs root");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const PermissionRestorer restore(root.path());
    QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
    const QString dropBox = root.filePath("drop box");
    QVERIFY(QDir().mkpath(dropBox));
    QVERIFY(::chmod(QFile::encodeName(dropBox).constData(), 01733) == 0);

    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    const int status = inChild([&] {
        ::close(fds[0]);
        if (!becomeNobody())
            return 3;
        SaveRecorder boxes;
        saveStageReport(entered(U"Marble"), boxes.dialogs(), dropBox);
        const QByteArray text = boxes.messages.join('\n').toUtf8();
        return ::write(fds[1], text.constData(), size_t(text.size())) == text.size() ? 0 : 4;
    });
    ::close(fds[1]);
    QByteArray said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    ::close(fds[0]);

    QCOMPARE(status, 0);
    QCOMPARE(QString::fromUtf8(said), saveNotice(U"Marble.txt", dropBox, false));
    const QFileInfo written(QDir(dropBox).filePath("Marble.txt"));
    QCOMPARE(written.ownerId(), uint(Nobody));
    QCOMPARE(readAll(written.filePath()), exactReport());
#endif
}

void TestStageReport::temporaryIsPrivateUntilComplete_data()
{
    QTest::addColumn<int>("earlierMode"); // none when negative
    QTest::addColumn<bool>("anotherUsers");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("finalMode");

    // clang-format off
    QTest::newRow("a new file, umask 022") << -1 << false << 022 << 0644;
    QTest::newRow("a new file, umask 0") << -1 << false << 0 << 0666;
    QTest::newRow("a new file, umask 077") << -1 << false << 077 << 0600;
    QTest::newRow("the user's private report") << 0600 << false << 022 << 0600;
    QTest::newRow("the user's report 0640, umask 0") << 0640 << false << 0 << 0640;
    QTest::newRow("set-user-ID, set-group-ID and sticky bits are dropped") << 07755 << false << 022 << 0755;
    QTest::newRow("another user's report: 0666 less the umask") << 0644 << true << 027 << 0640;
    // clang-format on
}

void TestStageReport::temporaryIsPrivateUntilComplete()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are a POSIX matter");
#else
    QFETCH(int, earlierMode);
    QFETCH(bool, anotherUsers);
    QFETCH(int, mask);
    QFETCH(int, finalMode);
    if (anotherUsers && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    for (const bool unnamed : {true, false}) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("Marble.txt");
        const QByteArray encoded = QFile::encodeName(path);
        if (earlierMode >= 0) {
            QVERIFY(writeFile(path, exactReport()));
            if (anotherUsers)
                QCOMPARE(::chown(encoded.constData(), Nobody, NoGroup), 0);
            QCOMPARE(::chmod(encoded.constData(), mode_t(earlierMode)), 0);
        }
        const QStringList before = snapshot(dir.path()).keys();
        const UmaskRestorer restoreUmask{mode_t(mask)};
        seen = SeenWhileSyncing();
        seen.folder = dir.path();
        WriteHooks hooks;
        hooks.syncFile = recordingSync;
        hooks.unnamedTemporary = unnamed;
        const WriteResult result = writeStageReport(makeStageReport(fullRound(U"Marble")), dir.path(), hooks);
        QVERIFY2(result.ok, qPrintable(result.error));

        QCOMPARE(seen.mode, 0600u);
        if (unnamed)
            QCOMPARE(seen.entries, before); // and no name to open it by
        struct stat st
        {
        };
        QCOMPARE(::stat(encoded.constData(), &st), 0);
        QCOMPARE(unsigned(st.st_mode & 07777), unsigned(finalMode));
        QCOMPARE(st.st_uid, ::geteuid());
    }
#endif
}

void TestStageReport::temporaryIsHiddenWhileItExists_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("without a name where the system allows") << true;
    QTest::newRow("under a temporary name") << false;
}

void TestStageReport::temporaryIsHiddenWhileItExists()
{
    QFETCH(bool, unnamed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("Marble.txt"), exactReport()));
    seen = SeenWhileSyncing();
    seen.folder = dir.path();
    WriteHooks hooks;
    hooks.syncFile = recordingSync;
    hooks.unnamedTemporary = unnamed;
    QVERIFY(writeStageReport(makeStageReport(fullRound(U"Marble")), dir.path(), hooks).ok);
    // Hidden by its name on POSIX systems, by its attribute on Windows.
    QCOMPARE(seen.visibleEntries, QStringList{"Marble.txt"});
    QVERIFY(!seen.entries.isEmpty());
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{"Marble.txt"});
    QVERIFY(!QFileInfo(dir.filePath("Marble.txt")).isHidden());
}

void TestStageReport::killedSaveLeavesNoStrayFile_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("the temporary file has no name until complete") << true;
    QTest::newRow("a named one goes with the next save once a minute old") << false;
}

void TestStageReport::killedSaveLeavesNoStrayFile()
{
#ifndef Q_OS_UNIX
    QSKIP("killing a save part-way needs fork()");
#else
    QFETCH(bool, unnamed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("Marble.txt"), exactReport()));
    const QMap<QString, QByteArray> before = snapshot(dir.path());

    // Killed at the worst moment: the file is written, but not yet synced.
    const int status = inChild([&] {
        WriteHooks hooks;
        hooks.unnamedTemporary = unnamed;
        hooks.syncFile = [](qintptr) {
            ::raise(SIGKILL);
            return false;
        };
        writeStageReport(makeStageReport(fullRound(U"Marble")), dir.path(), hooks);
        return 0;
    });
    QCOMPARE(status, -SIGKILL);
    if (unnamed) {
        QCOMPARE(snapshot(dir.path()), before);
        return;
    }
    QStringList stray = snapshot(dir.path()).keys();
    stray.removeOne("Marble.txt");
    QCOMPARE(stray.size(), 1);

    // A young one may be a save still running elsewhere.
    QVERIFY(writeStageReport(makeStageReport(entered(U"Marble")), dir.path()).ok);
    QCOMPARE(snapshot(dir.path()).keys(), QStringList({stray[0], "Marble.txt"}));
    QVERIFY(setAge(dir.filePath(stray[0]), 2 * 60));
    QVERIFY(writeStageReport(makeStageReport(entered(U"Marble")), dir.path()).ok);
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{"Marble.txt"});
    QCOMPARE(readAll(dir.filePath("Marble.txt")), exactReport());
#endif
}

void TestStageReport::removesOnlyItsOwnStaleTemporaries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // "file", "folder" or "link"
    QTest::addColumn<int>("age");      // seconds
    QTest::addColumn<bool>("anotherUsers");
    QTest::addColumn<bool>("removed");

    const QString temporary = ".kvt-0123456789ab.tmp";
    // clang-format off
    QTest::newRow("its own, two minutes old") << temporary << "file" << 120 << false << true;
    QTest::newRow("its own, ten seconds old") << temporary << "file" << 10 << false << false;
    QTest::newRow("a folder of that name") << temporary << "folder" << 120 << false << false;
    QTest::newRow("upper-case digits") << ".kvt-0123456789AB.tmp" << "file" << 120 << false << false;
    QTest::newRow("eleven digits") << ".kvt-0123456789a.tmp" << "file" << 120 << false << false;
    QTest::newRow("without the dot") << "kvt-0123456789ab.tmp" << "file" << 120 << false << false;
#ifdef Q_OS_UNIX
    QTest::newRow("a link of that name") << temporary << "link" << 120 << false << false;
    if (::geteuid() == 0)
        QTest::newRow("another user's") << temporary << "file" << 120 << true << false;
#endif
    // clang-format on
}

void TestStageReport::removesOnlyItsOwnStaleTemporaries()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(int, age);
    QFETCH(bool, anotherUsers);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    if (kind == "file")
        QVERIFY(writeFile(path, "From the base string 'Mar"));
    else if (kind == "folder")
        QVERIFY(QDir(dir.path()).mkdir(name));
    else
        QVERIFY(QFile::link("Marble.txt", path));
#ifdef Q_OS_UNIX
    if (anotherUsers)
        QCOMPARE(::lchown(QFile::encodeName(path).constData(), Nobody, NoGroup), 0);
#else
    Q_UNUSED(anotherUsers);
#endif
    QVERIFY(setAge(path, age));
    QVERIFY(writeStageReport(makeStageReport(entered(U"Marble")), dir.path()).ok);

    QCOMPARE(snapshot(dir.path()).keys().contains(name), !removed);
    QCOMPARE(readAll(dir.filePath("Marble.txt")), exactReport());
}

void TestStageReport::homeFallsBackToTheUserDatabase()
{
#ifndef Q_OS_UNIX
    QSKIP("Windows gives the profile folder without HOME");
#else
    const passwd *user = ::getpwuid(::geteuid());
    QVERIFY(user && user->pw_dir);
    const QString home = QFile::decodeName(user->pw_dir);
    QVERIFY(home != "/");
    const EnvironmentRestorer restoreHome("HOME");
    qunsetenv("HOME");
    QCOMPARE(homeFolder(), home);
    QCOMPARE(documentsFolder(), home + "/Documents");
#endif
}

void TestStageReport::homeThatIsAFileIsNamedAsSuch()
{
#ifndef Q_OS_UNIX
    QSKIP("a working folder cannot be removed while in use here");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = dir.filePath("home");
    QVERIFY(writeFile(home, "a file where the home folder should be"));
    const EnvironmentRestorer restoreHome("HOME"), restoreConfig("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    QVERIFY(QDir().mkpath(dir.filePath("gone")));
    const WorkingFolderRestorer restoreFolder(dir.filePath("gone"));
    QVERIFY(QDir().rmdir(dir.filePath("gone")));

    SaveRecorder boxes;
    saveStageReport(entered(U"Marble"), boxes.dialogs());
    QCOMPARE(boxes.messages.size(), 2);
    QCOMPARE(boxes.messages[1], saveFailureText(U"Marble.txt", home, "that is not a folder"));
    QCOMPARE(readAll(home), QByteArray("a file where the home folder should be"));
#endif
}

#ifdef Q_OS_UNIX
namespace {
int folderSyncError = 0;
bool failingFolderSync(qintptr)
{
    errno = folderSyncError;
    return false;
}
} // namespace
#endif

void TestStageReport::failedFolderSyncIsReported_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason"); // none when the save counts as done
    QTest::newRow("input/output error") << EIO << "the disk reported an input/output error";
    QTest::newRow("disk full") << ENOSPC << "the disk is full";
    QTest::newRow("not supported: EINVAL") << EINVAL << QString();
    QTest::newRow("not supported: ENOTSUP") << ENOTSUP << QString();
}

void TestStageReport::failedFolderSyncIsReported()
{
#ifndef Q_OS_UNIX
    QSKIP("a rename on Windows is made durable as it is made");
#else
    QFETCH(int, error);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    folderSyncError = error;
    WriteHooks hooks;
    hooks.syncFolder = failingFolderSync;
    SaveRecorder boxes;
    saveStageReport(entered(U"Marble"), boxes.dialogs(), dir.path(), hooks);
    QStringList expected{saveNotice(U"Marble.txt", dir.path(), false)};
    if (!reason.isEmpty())
        expected << saveFailureText(U"Marble.txt", dir.path(), reason);
    QCOMPARE(boxes.messages, expected);
#endif
}

void TestStageReport::deviceNamesAreRefusedBeforeAnyQuestionOnWindows_data()
{
    QTest::addColumn<QString>("baseString");
    // Some systems make a file of a name that Windows keeps for a device;
    // where one is there already, it is never asked about.
    QTest::addColumn<bool>("fileThere");
    // clang-format off
    QTest::newRow("CON") << "CON" << false;
    QTest::newRow("conin$") << "conin$" << false;
    QTest::newRow("CONOUT$") << "CONOUT$" << false;
    QTest::newRow("COM0") << "COM0" << false;
    QTest::newRow("lpt9") << "lpt9" << false;
    QTest::newRow("COM with superscript one") << QString::fromUtf8("COM\u00B9") << false;
    QTest::newRow("LPT with superscript three") << QString::fromUtf8("LPT\u00B3") << false;
    QTest::newRow("COM with superscript two, a file there") << QString::fromUtf8("COM\u00B2") << true;
    // clang-format on
}

void TestStageReport::deviceNamesAreRefusedBeforeAnyQuestionOnWindows()
{
    QFETCH(QString, baseString);
    QFETCH(bool, fileThere);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Text fileName = reportFileName(u32(baseString));
    if (fileThere)
        writeFile(dir.filePath(qs(fileName)), "eggs\nflour\n");
    const QMap<QString, QByteArray> before = snapshot(dir.path());
    SaveRecorder boxes;
    boxes.answers << true;
    saveStageReport(entered(u32(baseString)), boxes.dialogs(), dir.path());
#ifdef Q_OS_WIN
    QVERIFY(boxes.questions.isEmpty());
    QCOMPARE(boxes.messages, QStringList({saveNotice(fileName, dir.path(), false),
                                          saveFailureText(fileName, dir.path(), "the name is reserved for a device")}));
    QCOMPARE(snapshot(dir.path()), before);
#else
    // Other systems keep no such names: it is a name like any other.
    QCOMPARE(boxes.questions.size(), fileThere ? 1 : 0);
    QCOMPARE(boxes.messages, QStringList{saveNotice(fileName, dir.path(), false)});
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{qs(fileName)});
#endif
}

void TestStageReport::heldFileIsRefusedBeforeAnyQuestion_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("its own report") << exactReport();
    QTest::newRow("another file") << QByteArray("eggs\nflour\n");
}

void TestStageReport::heldFileIsRefusedBeforeAnyQuestion()
{
#ifndef Q_OS_WIN
    QSKIP("only Windows keeps a file that another program holds open from being replaced");
#else
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Marble.txt");
    QVERIFY(writeFile(path, content));
    const QMap<QString, QByteArray> before = snapshot(dir.path());
    // As an editor holds a document: others may read it, nothing more.
    HANDLE held = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(held != INVALID_HANDLE_VALUE);
    SaveRecorder boxes;
    boxes.answers << true;
    saveStageReport(entered(U"Marble"), boxes.dialogs(), dir.path());
    CloseHandle(held);

    QVERIFY(boxes.questions.isEmpty());
    QCOMPARE(boxes.messages,
             QStringList({saveNotice(U"Marble.txt", dir.path(), false),
                          saveFailureText(U"Marble.txt", dir.path(), "the file is in use by another program")}));
    QCOMPARE(snapshot(dir.path()), before);
#endif
}

QTEST_GUILESS_MAIN(TestStageReport)

#include "tst_stagereport.moc"
