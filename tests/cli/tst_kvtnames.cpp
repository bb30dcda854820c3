// The console program as a shell meets it: a real command line, pipes that
// stay open or close early, and a full disk.

#include "enginemodel.h"
#include "kvtconfig.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString Program = QStringLiteral(KVT_NAMES_PROGRAM);
// Milliseconds allowed for each start, each finish and each wait for output below.
constexpr int Timeout = 20000;

struct Finished
{
    bool finished = false;
    int status = -1; // -1 unless the program ended on its own
    QByteArray out;
    QByteArray err;
};

Finished waitFor(QProcess &process)
{
    Finished f;
    // A program still running at the timeout is killed and reaped, so that no process outlives the
    // test; finished is then false and status -1.
    f.finished = process.waitForFinished(Timeout);
    if (!f.finished) {
        process.kill();
        process.waitForFinished();
    }
    f.status = f.finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    f.out = process.readAllStandardOutput();
    f.err = process.readAllStandardError();
    return f;
}

// Reads from `process` until its output holds `lines` lines, or the time is up.
QByteArray readLines(QProcess &process, int lines)
{
    QByteArray out;
    QDeadlineTimer deadline(Timeout);
    // Waits in steps of 100 ms and counts newlines over everything gathered, so a line that comes
    // in several reads is still counted whole; a program that ends stops the wait at once.
    while (out.count('\n') < lines && !deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    return out;
}

} // namespace

class TestKvtNames : public QObject
{
    Q_OBJECT

private slots:
    void makesTheEngineNamesFromItsCommandLine_data();
    void makesTheEngineNamesFromItsCommandLine();
    void answersHelpAndVersionAsTheWindowProgramDoes();
    void answersEachWordAsItComes();
    void closedPipeEndsItQuietly();
    void fullDiskIsToldAndFails();
};

void TestKvtNames::makesTheEngineNamesFromItsCommandLine_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addRow("ASCII") << QStringList{"Marble"};
    QTest::addRow("non-ASCII") << QStringList{"Über", "Ærø ßtraße"};
    // Characters beyond the Basic Multilingual Plane, which UTF-16 holds as surrogate pairs.
    QTest::addRow("astral") << QStringList{"𝔘ber😀"};
    QTest::addRow("spaces and quotes") << QStringList{"a \"b\" c", "Z3R0 Cool"};
}

void TestKvtNames::makesTheEngineNamesFromItsCommandLine()
{
    QFETCH(QStringList, words);
    QProcess process;
    // QProcess hands each word over as one argument with no shell between, so spaces and quotes
    // reach the program as they are; -n 3 and -s match the count and steps given to engineNames
    // below.
    process.start(Program, QStringList{"-n", "3", "-s", "vowel1,suffix,title-after"} + words);
    const Finished f = waitFor(process);
    QVERIFY2(f.finished, f.err.constData());
    QCOMPARE(f.err, QByteArray());
    QCOMPARE(f.status, 0);
    QCOMPARE(f.out, engineNames(words, {"vowel1", "suffix", "title-after"}, 3));
}

void TestKvtNames::answersHelpAndVersionAsTheWindowProgramDoes()
{
    QProcess process;
    process.start(Program, {"--version"});
    Finished f = waitFor(process);
    QCOMPARE(f.status, 0);
    QCOMPARE(f.out, QByteArray(KVT_CLI_NAME " " KVT_VERSION "\n"));
    process.start(Program, {"-h"});
    f = waitFor(process);
    QCOMPARE(f.status, 0);
    QVERIFY2(f.out.startsWith("Usage: " KVT_CLI_NAME " [options]"), f.out.constData());
    QCOMPARE(f.err, QByteArray());
}

// Each name is out before the next word comes, so a pipeline such as
// "yes Marble | kvt-names | head -3" ends at once.
void TestKvtNames::answersEachWordAsItComes()
{
    QProcess process;
    process.start(Program, {"-f", "jsonl"});
    QVERIFY(process.waitForStarted(Timeout));
    process.write("Marble\n");
    const QByteArray first = readLines(process, 1);
    QCOMPARE(first.count('\n'), 1);
    // A CRLF ending: the quote right after Tiger in the check below shows that the carriage return
    // is not kept in the word.
    process.write("Tiger\r\n");
    const QByteArray second = readLines(process, 1);
    QCOMPARE(second.count('\n'), 1);
    // Still running with its input open shows that it answered without waiting for the end of
    // input.
    QCOMPARE(process.state(), QProcess::Running);
    // Closing its standard input is the end of input, on which the program is expected to end with
    // status 0.
    process.closeWriteChannel();
    const Finished f = waitFor(process);
    QCOMPARE(f.status, 0);
    QCOMPARE(f.err, QByteArray());
    QVERIFY2(first.startsWith("{\"word\":\"Marble\","), first.constData());
    QVERIFY2(second.startsWith("{\"word\":\"Tiger\","), second.constData());
}

// As in "kvt-names -n 1000000000 Marble | head -n 1".
void TestKvtNames::closedPipeEndsItQuietly()
{
    const QString head = QStandardPaths::findExecutable("head");
    if (head.isEmpty())
        QSKIP("needs head");
    QProcess process;
    QProcess reader;
    // The program's output goes straight into head, which quits after one line, so the later
    // writes meet a closed pipe; the test asks for status 1 and nothing on standard error.
    process.setStandardOutputProcess(&reader);
    reader.start(head, {"-n", "1"});
    process.start(Program, {"-n", "1000000000", "Marble"});
    const Finished f = waitFor(process);
    QVERIFY2(f.finished, "still writing to a closed pipe");
    QCOMPARE(f.err, QByteArray());
    QCOMPARE(f.status, 1);
    QVERIFY(reader.waitForFinished(Timeout));
    QCOMPARE(reader.readAllStandardOutput(), QByteArray("Maelmabemax\n"));
}

void TestKvtNames::fullDiskIsToldAndFails()
{
#ifdef Q_OS_WIN
    QSKIP("a disk that is always full is a Linux device, /dev/full");
#endif
    if (!QFile::exists("/dev/full"))
        QSKIP("needs /dev/full, a file that is always full");
    QProcess process;
    // Every write to /dev/full fails for lack of space; the expected error is a single line, so
    // the program reports it once.
    process.setStandardOutputFile("/dev/full", QIODevice::Append);
    process.start(Program, {"-n", "100000", "Marble"});
    const Finished f = waitFor(process);
    QCOMPARE(f.err, QByteArray(KVT_CLI_NAME ": standard output: No space left on device\n"));
    QCOMPARE(f.status, 1);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestKvtNames)
#include "tst_kvtnames.moc"
