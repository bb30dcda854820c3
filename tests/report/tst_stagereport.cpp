#include "engine/namerecord.h"
#include "records.h"
#include "report/stagereport.h"
#include "scriptedsource.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
    QTest::newRow("line separators are no control characters")
        << QString::fromUtf8("a\u2028b\u0085") << QString::fromUtf8("a\u2028b\u0085.txt");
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
        << "/opt/kvt" << true << start + Fsi + "Marble.txt" + Pdi + " (Check the folder that this program is in).";
    QTest::newRow("empty base string") << ".txt"
                                       << "/opt/kvt" << true
                                       << start + Fsi + ".txt" + Pdi + " (Check the folder that this program is in).";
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
    if (current == "read-only")
        QVERIFY(QFile::setPermissions(currentPath, QFile::ReadOwner | QFile::ExeOwner));
    if (documents == "ok")
        QVERIFY(QDir().mkpath(documentsPath));
    if (documents == "blocked")
        QVERIFY(writeFile(dir.filePath("file"), "a file where a folder would go"));

    const QString expected = chosen == "current" ? currentPath : chosen == "documents" ? documentsPath : homePath;
    QCOMPARE(chooseReportFolder(currentPath, documentsPath, homePath), expected);
    if (chosen == "documents")
        QVERIFY(QFileInfo(documentsPath).isDir());
    QFile::setPermissions(currentPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir().mkpath(dir.filePath("gone")));
    QVERIFY(QDir::setCurrent(dir.filePath("gone")));
    QVERIFY(QDir().rmdir(dir.filePath("gone")));

    const QString chosen = chooseReportFolder();
    QDir::setCurrent(previous);
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);

    QCOMPARE(chosen, QDir(home).filePath("Documents"));
    QVERIFY(QFileInfo(chosen).isDir());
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
        result = writeStageReport(report, folder, obstacle == Obstacle::SyncFails ? failingSync : syncToDisk);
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

    SaveDialogs dialogs()
    {
        return {[this](const QString &text) {
                    messages << text;
                    if (messages.size() == 1 && whileNoticeOpen)
                        whileNoticeOpen();
                },
                [this](const QString &text) {
                    questions << text;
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
        QVERIFY(writeFile(QDir(folder).filePath(qs(fileName)), "From the base string 'Marble,' an earlier one\r\n"));
    else
        QVERIFY(placeObstacle(obstacle, folder, qs(fileName), root.path()));
    QMap<QString, QByteArray> before = snapshot(root.path());
    saveStageReport(record, boxes.dialogs(), folder, obstacle == Obstacle::SyncFails ? failingSync : syncToDisk);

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
    // A portable copy saves beside itself, as the notice's own words say.
    const QString folder = QCoreApplication::applicationDirPath();
    const QString path = QDir(folder).filePath("Marble.txt");
    QVERIFY(!QFileInfo::exists(path));
    SaveRecorder boxes;
    saveStageReport(entered(U"Marble"), boxes.dialogs(), folder);
    const bool written = QFile::remove(path);
    QCOMPARE(boxes.messages, QStringList{"The five stages of your base string's evolution will now be output to " +
                                         Fsi + "Marble.txt" + Pdi + " (Check the folder that this program is in)."});
    QVERIFY(written);
}

QTEST_GUILESS_MAIN(TestStageReport)

#include "tst_stagereport.moc"
