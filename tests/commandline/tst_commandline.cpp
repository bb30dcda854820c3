// Runs the built program with command-line options and no display at all:
// what needs no window must not need a window system either.

#include "kvtconfig.h"

#include <QProcess>
#include <QTest>

namespace {

// The result of one run. finished stays false if the program failed to start or was killed after
// the wait, and exitCode stays -1 unless it ended normally.
struct Run
{
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the program with no display, Wayland or forced platform in its
// environment; waits up to `waitMs` for it to end, and kills it if it has not.
Run runProgram(const QStringList &arguments, int waitMs = 10000)
{
    // Removing these variables leaves the program only the platform named on its command line.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KVT_PROGRAM), arguments);
    Run run;
    // A program that never starts gives finished false, exitCode -1 and empty output.
    if (!process.waitForStarted())
        return run;
    run.finished = process.waitForFinished(waitMs);
    if (!run.finished) {
        process.kill();
        // Waiting after the kill lets the reads below collect everything the killed program wrote.
        process.waitForFinished();
    }
    // A crash or a kill gives -1, so it cannot pass for a real exit code.
    run.exitCode = run.finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void helpPrintsUsageAndExits_data();
    void helpPrintsUsageAndExits();
    void versionPrintsNameAndVersionAndExits_data();
    void versionPrintsNameAndVersionAndExits();
    void mistakeIsNamedAndExitsWithTwo_data();
    void mistakeIsNamedAndExitsWithTwo();
    void qtOptionsReachQt_data();
    void qtOptionsReachQt();
};

void TestCommandLine::helpPrintsUsageAndExits_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("--help") << QStringList{"--help"};
    QTest::addRow("-h") << QStringList{"-h"};
    // Help still works after a Qt option together with its value.
    QTest::addRow("after a Qt option") << QStringList{"-platform", "xcb", "--help"};
}

void TestCommandLine::helpPrintsUsageAndExits()
{
    QFETCH(QStringList, arguments);
    const Run run = runProgram(arguments);
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    const QStringList lines = run.out.split('\n');
    // Unlike the console program's usage line, this one takes no words.
    QCOMPARE(lines.first(), QStringLiteral("Usage: " KVT_PROGRAM_NAME " [options]"));
    QVERIFY2(run.out.contains(KVT_DESCRIPTION), qPrintable(run.out));
    QVERIFY2(lines.filter(QRegularExpression("^  -h, --help +\\S")).size() == 1, qPrintable(run.out));
    QVERIFY2(lines.filter(QRegularExpression("^  -v, --version +\\S")).size() == 1, qPrintable(run.out));
    QVERIFY2(lines.filter(QRegularExpression("^  --documents +\\S")).size() == 1, qPrintable(run.out));
    // Qt's options are taken, but are Qt's to document.
    QVERIFY2(!run.out.contains("--platform"), qPrintable(run.out));
}

void TestCommandLine::versionPrintsNameAndVersionAndExits_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("--version") << QStringList{"--version"};
    QTest::addRow("-v") << QStringList{"-v"};
    // The joined -style=fusion and the double-dash --platform are both taken as Qt options.
    QTest::addRow("with Qt options") << QStringList{"-style=fusion", "--platform", "offscreen", "--version"};
}

void TestCommandLine::versionPrintsNameAndVersionAndExits()
{
    QFETCH(QStringList, arguments);
    const Run run = runProgram(arguments);
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral(KVT_PROGRAM_NAME " " KVT_VERSION "\n"));
    QCOMPARE(run.err, QString());
}

void TestCommandLine::mistakeIsNamedAndExitsWithTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // These messages are worded differently from the console program's: capitalised, naming the
    // option without dashes, and ending with a period.
    QTest::addRow("unknown long option") << QStringList{"--bogus"} << "Unknown option 'bogus'.";
    QTest::addRow("unknown short option") << QStringList{"-x"} << "Unknown option 'x'.";
    // An unknown option is refused even when --help follows it.
    QTest::addRow("unknown option before --help") << QStringList{"--bogus", "--help"} << "Unknown option 'bogus'.";
    QTest::addRow("value given to --version") << QStringList{"--version=2"} << "Unexpected value after '--version'.";
    QTest::addRow("value given to --documents") << QStringList{"--documents=Desktop"}
                                                << "Unexpected value after '--documents'.";
    QTest::addRow("Qt option without its value") << QStringList{"-style"} << "Missing value after '-style'.";
    // Any plain argument is refused, since the program takes no words.
    QTest::addRow("an argument") << QStringList{"Marble"} << "unexpected argument 'Marble'";
}

void TestCommandLine::mistakeIsNamedAndExitsWithTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const Run run = runProgram(arguments);
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    // The message keeps the same two-line shape as the console program's mistakes.
    QCOMPARE(
        run.err,
        QStringLiteral(KVT_PROGRAM_NAME ": %1\nTry '" KVT_PROGRAM_NAME " --help' for more information.\n").arg(error));
}

void TestCommandLine::qtOptionsReachQt_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("-platform") << QStringList{"-platform", "offscreen"};
    QTest::addRow("--platform and more") << QStringList{"--platform", "offscreen",        "-style",
                                                        "fusion",     "-reverse",         "-qwindowtitle",
                                                        "Other",      "-qwindowgeometry", "400x400"};
}

// Without a display, only the offscreen platform named on the command line
// lets the window start; a refused option, or one kept from Qt, ends the
// program at once instead.
void TestCommandLine::qtOptionsReachQt()
{
    QFETCH(QStringList, arguments);
    // With a 3-second wait, a program still running afterwards counts as a window that started. It
    // is then killed.
    const Run run = runProgram(arguments, 3000);
    QVERIFY2(!run.finished, qPrintable(QStringLiteral("ended with %1: %2").arg(run.exitCode).arg(run.err)));
    // Even while still running, the program must not have written a message with its own error
    // prefix.
    QVERIFY2(!run.err.contains(KVT_PROGRAM_NAME ":"), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
