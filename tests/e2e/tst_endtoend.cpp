// Runs the built program in an X server of its own and uses it from outside,
// as a person would: keys and clicks through xdotool, the window's properties
// through xprop and xrandr, the report files from the folder it was started in. Every
// wait polls against a deadline, and every process started here is killed
// when its test ends, and with the test process should that die first.

#include "engine/namerecord.h"
#include "engine/random.h"
#include "kvtconfig.h"
#include "report/stagereport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <sys/prctl.h>

using namespace kvt;

namespace {

const QString Title = QStringLiteral(KVT_TITLE);

// The client area below the menu bar, and the controls the mouse clicks, in
// logical pixels from its top-left corner.
constexpr int ClientWidth = 369;
constexpr int ClientHeight = 329;
// The X server's one screen, which a test may split into two monitors side
// by side, each as large as the window at scale 2 needs.
const QString ScreenSize = QStringLiteral("2048x768");
const QRect AddRandomSuffix(248, 88, 113, 25);
const QRect AddRandomPrefix(248, 184, 113, 25);
const QRect AddTitleBefore(8, 296, 113, 25);
const QRect AddTitleAfter(128, 296, 113, 25);
const QRect BaseString(96, 8, 265, 25);

// Bounds for a busy two-core machine. Every wait returns as soon as what it
// waits for has happened, so they cost nothing when all is well.
constexpr int StartTimeout = 20000;
constexpr int StepTimeout = 10000;
constexpr int ToolTimeout = 10000;

// Motif hint bits: which fields are set, and the minimise and maximise
// functions and title-bar buttons.
constexpr unsigned MotifFunctionsSet = 1u << 0;
constexpr unsigned MotifDecorationsSet = 1u << 1;
constexpr unsigned MotifAll = 1u << 0; // in either field: every item but those listed
constexpr unsigned MotifFunctionMinimise = 1u << 3;
constexpr unsigned MotifFunctionMaximise = 1u << 4;
constexpr unsigned MotifFunctionClose = 1u << 5;
constexpr unsigned MotifDecorMinimise = 1u << 5;
constexpr unsigned MotifDecorMaximise = 1u << 6;

bool motifOffers(unsigned field, unsigned item)
{
    return (field & MotifAll) ? !(field & item) : (field & item) != 0;
}

// A child of the test dies with it, even when the test is killed on timeout.
void dieWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

void stop(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// What the report file must hold after `commands` ran on a fresh record with
// the program's own random source.
QByteArray expectedReport(const std::function<void(NameRecord &, RandomSource &)> &commands)
{
    NameRecord record;
    MersenneSource source;
    commands(record, source);
    return reportBytes(makeStageReport(record));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void windowIsFixedAndOffersNeitherMinimiseNorMaximise();
    void namesWithKeysAndClicksAndSavesOnlyOnceTheNoticeIsClosed();
    void flushAnsweredWithEnterMakesTheNextSaveEmpty();
    void savedReportIsTheConsoleProgramsReport();
    void exitShortcutEndsAtOnceWithStatusZero();
    void copiesAWholeCutResultFromItsMenu();
    void windowKeepsItsLogicalSizeOnMonitorsOfEveryScale();

private:
    struct ToolResult
    {
        bool ok = false; // ran and ended with status 0
        QString out;
    };
    ToolResult tool(const QString &program, const QStringList &arguments);
    ToolResult xdotool(const QStringList &arguments) { return tool(m_xdotool, arguments); }

    bool fail(const QString &why);
    bool startProgram(const QProcessEnvironment &env);
    QList<quint32> visibleWindows();
    bool waitForMainWindow();
    std::optional<quint32> waitForDialog();
    bool waitUntilGone(quint32 window);
    bool focus(quint32 window);
    QString xprop(quint32 window, const QString &property);
    QString windowTitle(quint32 window);
    std::optional<QRect> geometry(quint32 window);
    bool click(const QRect &control, int button = 1);
    bool chooseFromMenu(const QRect &control, const QStringList &keys);
    bool keys(const QStringList &names);
    std::optional<quint32> openDialogWith(const QString &key);
    bool typeName(const QString &name);
    bool saveAndCloseNotice(const QString &fileName);
    QString path(const QString &fileName) const { return QDir(m_workFolder).filePath(fileName); }
    QStringList filesInFolder() const;

    QString m_xvfbPath, m_xdotool, m_xprop, m_xclip, m_xrandr;
    QProcess m_xvfb;
    QProcessEnvironment m_env;
    std::unique_ptr<QTemporaryDir> m_runtimeDir;
    std::unique_ptr<QTemporaryDir> m_folder;
    // Where the program starts: deep inside m_folder, so that the notice
    // names a long folder.
    QString m_workFolder;
    std::unique_ptr<QProcess> m_program;
    quint32 m_main = 0;
    QString m_why;
};

void TestEndToEnd::initTestCase()
{
    m_xvfbPath = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    m_xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    m_xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
    m_xrandr = QStandardPaths::findExecutable(QStringLiteral("xrandr"));
    if (m_xvfbPath.isEmpty() || m_xdotool.isEmpty() || m_xprop.isEmpty() || m_xclip.isEmpty())
        QSKIP("needs Xvfb, xdotool, xprop and xclip (Debian packages xvfb, xdotool, x11-utils, xclip)");
    QVERIFY2(QFile::exists(QStringLiteral(KVT_PROGRAM)), KVT_PROGRAM);

    // The server picks a free display number itself and writes it to fd 1 once
    // it accepts connections, so parallel runs never collide. The screen is
    // wide enough to be split into two monitors; the server keeps that split
    // (-noreset) between clients.
    dieWithTest(m_xvfb);
    m_xvfb.start(m_xvfbPath, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), ScreenSize + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QVERIFY2(m_xvfb.waitForStarted(StartTimeout), qPrintable(m_xvfb.errorString()));
    QDeadlineTimer deadline(StartTimeout);
    while (!m_xvfb.canReadLine() && !deadline.hasExpired() && m_xvfb.state() == QProcess::Running)
        m_xvfb.waitForReadyRead(100);
    const QByteArray display = m_xvfb.readLine().trimmed();
    QVERIFY2(!display.isEmpty(), m_xvfb.readAllStandardError().constData());

    m_runtimeDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtimeDir->isValid());
    m_env = QProcessEnvironment::systemEnvironment();
    // The program must see the plain X11 desktop at 96 dpi, whatever the
    // calling session has set.
    for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI",
                             "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "WAYLAND_DISPLAY", "XAUTHORITY"})
        m_env.remove(QString::fromLatin1(name));
    m_env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir->path());
    // Under the sanitizers the program's own exit is leak-checked too, with
    // its system libraries' known leaks set aside (later options win).
    const QString lsan = m_env.value(QStringLiteral("LSAN_OPTIONS"));
    m_env.insert(QStringLiteral("LSAN_OPTIONS"), (lsan.isEmpty() ? QString() : lsan + QLatin1Char(':')) +
                                                     QStringLiteral("suppressions=" KVT_PROGRAM_LSAN_SUPPRESSIONS));
}

void TestEndToEnd::cleanupTestCase()
{
    stop(m_xvfb);
}

void TestEndToEnd::init()
{
    QVERIFY2(m_xvfb.state() == QProcess::Running, "the X server has stopped");
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_workFolder = m_folder->path() + QStringLiteral("/Client-Northwind-Traders-International/Annual-Reports/Quarterly-"
                                                     "Reports-for-the-Board");
    QVERIFY(QDir().mkpath(m_workFolder));
    QVERIFY2(startProgram(m_env), qPrintable(m_why));
}

void TestEndToEnd::cleanup()
{
    if (m_program) {
        stop(*m_program);
        if (QTest::currentTestFailed()) {
            qInfo("program output:\n%s%s", m_program->readAllStandardOutput().constData(),
                  m_program->readAllStandardError().constData());
        }
    }
    m_program.reset();
    m_folder.reset();
    m_main = 0;
}

// --- helpers ---------------------------------------------------------------

bool TestEndToEnd::fail(const QString &why)
{
    m_why = why;
    return false;
}

// Starts the program (ending one started before) and waits for its window.
bool TestEndToEnd::startProgram(const QProcessEnvironment &env)
{
    if (m_program)
        stop(*m_program);
    m_program = std::make_unique<QProcess>();
    dieWithTest(*m_program);
    m_program->setProcessEnvironment(env);
    m_program->setWorkingDirectory(m_workFolder);
    m_program->start(QStringLiteral(KVT_PROGRAM), {});
    if (!m_program->waitForStarted(StartTimeout))
        return fail(m_program->errorString());
    return waitForMainWindow();
}

TestEndToEnd::ToolResult TestEndToEnd::tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    dieWithTest(process);
    process.setProcessEnvironment(m_env);
    process.start(program, arguments);
    ToolResult result;
    if (!process.waitForFinished(ToolTimeout)) {
        stop(process);
        return result;
    }
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

QList<quint32> TestEndToEnd::visibleWindows()
{
    QList<quint32> windows;
    // No match is exit status 1 with nothing printed.
    const ToolResult found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--pid"), QString::number(m_program->processId())});
    for (const QString &line : found.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        windows << line.trimmed().toUInt();
    return windows;
}

bool TestEndToEnd::waitForMainWindow()
{
    QList<quint32> windows;
    const bool shown = QTest::qWaitFor(
        [&] {
            windows = visibleWindows();
            return windows.size() == 1 || m_program->state() != QProcess::Running;
        },
        StartTimeout);
    if (!shown || windows.size() != 1)
        return fail(QStringLiteral("the main window did not appear"));
    m_main = windows.first();
    return true;
}

std::optional<quint32> TestEndToEnd::waitForDialog()
{
    std::optional<quint32> dialog;
    const bool appeared = QTest::qWaitFor(
        [&] {
            for (const quint32 w : visibleWindows()) {
                if (w != m_main)
                    dialog = w;
            }
            return dialog.has_value();
        },
        StepTimeout);
    if (!appeared)
        fail(QStringLiteral("no dialog appeared"));
    return dialog;
}

bool TestEndToEnd::waitUntilGone(quint32 window)
{
    if (!QTest::qWaitFor([&] { return !visibleWindows().contains(window); }, StepTimeout))
        return fail(QStringLiteral("window %1 stayed open").arg(window));
    return true;
}

// No window manager runs, so the test gives a window the keyboard focus as a
// manager would on a click into it; a dialog takes it on its own.
bool TestEndToEnd::focus(quint32 window)
{
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    const bool focused = QTest::qWaitFor(
        [&] {
            const ToolResult f = xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")});
            return f.ok && f.out.trimmed().toUInt() == window;
        },
        StepTimeout);
    return focused || fail(QStringLiteral("window %1 did not take the focus").arg(window));
}

QString TestEndToEnd::xprop(quint32 window, const QString &property)
{
    return tool(m_xprop, {QStringLiteral("-id"), QString::number(window), property}).out;
}

QString TestEndToEnd::windowTitle(quint32 window)
{
    // _NET_WM_NAME(UTF8_STRING) = "The KVT Name Zurazazivar"
    static const QRegularExpression quoted(QStringLiteral("^_NET_WM_NAME\\(UTF8_STRING\\) = \"(.*)\"\\s*$"));
    const QRegularExpressionMatch m = quoted.match(xprop(window, QStringLiteral("_NET_WM_NAME")));
    return m.hasMatch() ? m.captured(1) : QString();
}

std::optional<QRect> TestEndToEnd::geometry(quint32 window)
{
    const ToolResult g =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)});
    QHash<QString, int> values;
    for (const QString &line : g.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1).toInt());
    }
    if (!g.ok || !values.contains(QStringLiteral("WIDTH")))
        return std::nullopt;
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                 values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
}

// Clicks the middle of a control with the mouse button numbered `button`
// (1 the left, 3 the right). The client area fills the window below the menu
// bar, so its top is the window's bottom less its fixed height.
bool TestEndToEnd::click(const QRect &control, int button)
{
    const std::optional<QRect> window = geometry(m_main);
    if (!window)
        return fail(QStringLiteral("no geometry for the main window"));
    const QPoint client(window->x(), window->bottom() + 1 - ClientHeight);
    const QPoint at = client + control.center();
    const ToolResult moved = xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                                      QString::number(at.y()), QStringLiteral("click"), QString::number(button)});
    return moved.ok || fail(QStringLiteral("could not click at %1,%2").arg(at.x()).arg(at.y()));
}

bool TestEndToEnd::keys(const QStringList &names)
{
    const ToolResult sent =
        xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} + names);
    return sent.ok || fail(QStringLiteral("xdotool key %1 failed").arg(names.join(QLatin1Char(' '))));
}

// Opens a control's context menu with the right button and chooses an item
// with `keys`; the menu must close.
bool TestEndToEnd::chooseFromMenu(const QRect &control, const QStringList &keys)
{
    // A move with --sync to where the pointer already is would wait for ever.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    if (!focus(m_main) || !click(control, 3))
        return false;
    const std::optional<quint32> menu = waitForDialog();
    return menu && this->keys(keys) && waitUntilGone(*menu);
}

// Presses a key in the main window and returns the dialog it opens, once that
// dialog has the keyboard.
std::optional<quint32> TestEndToEnd::openDialogWith(const QString &key)
{
    if (!focus(m_main) || !keys({key}))
        return std::nullopt;
    const std::optional<quint32> dialog = waitForDialog();
    if (!dialog || !focus(*dialog))
        return std::nullopt;
    return dialog;
}

// "Enter Name", which has the focus, pressed with Space; the name typed into
// the dialog and confirmed with Enter.
bool TestEndToEnd::typeName(const QString &name)
{
    const std::optional<quint32> dialog = openDialogWith(QStringLiteral("space"));
    if (!dialog)
        return false;
    if (windowTitle(*dialog) != Title)
        return fail(QStringLiteral("input dialog titled \"%1\"").arg(windowTitle(*dialog)));
    const ToolResult typed =
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("--"), name});
    if (!typed.ok)
        return fail(QStringLiteral("could not type the name"));
    return keys({QStringLiteral("Return")}) && waitUntilGone(*dialog) && focus(m_main);
}

// Ctrl+S; the notice must be up, titled, before the file exists, and the file
// must appear once Enter has closed it.
bool TestEndToEnd::saveAndCloseNotice(const QString &fileName)
{
    const std::optional<quint32> notice = openDialogWith(QStringLiteral("ctrl+s"));
    if (!notice)
        return false;
    if (windowTitle(*notice) != Title)
        return fail(QStringLiteral("notice titled \"%1\"").arg(windowTitle(*notice)));
    // The notice names the folder the file goes to, whole: the one the
    // program was started in. Ctrl+C copies a box's whole text.
    if (!keys({QStringLiteral("ctrl+c")}))
        return false;
    QString expected = saveNotice(fileName.toStdU32String(), m_workFolder, false);
    expected.remove(QChar(0x2068)).remove(QChar(0x2069));
    QString copied;
    const bool shown = QTest::qWaitFor(
        [&] {
            copied =
                tool(m_xclip, {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}).out;
            return copied.contains(expected) && copied.contains(m_workFolder);
        },
        StepTimeout);
    if (!shown)
        return fail(QStringLiteral("the notice reads \"%1\", not \"%2\"").arg(copied, expected));
    // A little longer with the notice open, so a write that did not wait for
    // it would have landed.
    QTest::qWait(300);
    if (QFile::exists(path(fileName)))
        return fail(QStringLiteral("%1 was written while the notice was open").arg(fileName));
    if (!keys({QStringLiteral("Return")}) || !waitUntilGone(*notice))
        return false;
    if (!QTest::qWaitFor([&] { return QFile::exists(path(fileName)); }, StepTimeout))
        return fail(QStringLiteral("%1 was not written after the notice").arg(fileName));
    return focus(m_main);
}

QStringList TestEndToEnd::filesInFolder() const
{
    return QDir(m_workFolder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// --- tests -----------------------------------------------------------------

void TestEndToEnd::windowIsFixedAndOffersNeitherMinimiseNorMaximise()
{
    QCOMPARE(windowTitle(m_main), Title);

    const std::optional<QRect> window = geometry(m_main);
    QVERIFY(window);
    QCOMPARE(window->width(), ClientWidth);
    QVERIFY2(window->height() > ClientHeight, "no room for the menu bar above the client area");

    const QString hints = xprop(m_main, QStringLiteral("WM_NORMAL_HINTS"));
    static const QRegularExpression minimum(QStringLiteral("minimum size: (\\d+) by (\\d+)"));
    static const QRegularExpression maximum(QStringLiteral("maximum size: (\\d+) by (\\d+)"));
    const QRegularExpressionMatch min = minimum.match(hints);
    const QRegularExpressionMatch max = maximum.match(hints);
    QVERIFY2(min.hasMatch() && max.hasMatch(), qPrintable(hints));
    QCOMPARE(QSize(min.captured(1).toInt(), min.captured(2).toInt()), window->size());
    QCOMPARE(QSize(max.captured(1).toInt(), max.captured(2).toInt()), window->size());

    // _MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = flags, functions, decorations, ...
    const QString motif = xprop(m_main, QStringLiteral("_MOTIF_WM_HINTS"));
    const qsizetype eq = motif.indexOf(QLatin1Char('='));
    QVERIFY2(eq > 0, qPrintable(motif));
    const QStringList fields = motif.mid(eq + 1).split(QLatin1Char(','));
    QVERIFY2(fields.size() >= 3, qPrintable(motif));
    unsigned values[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = fields[i].trimmed().toUInt(&ok, 0);
        QVERIFY2(ok, qPrintable(motif));
    }
    const auto [flags, functions, decorations] = values;
    QVERIFY2(flags & MotifFunctionsSet, "the window does not restrict its functions");
    QVERIFY2(flags & MotifDecorationsSet, "the window does not restrict its title-bar buttons");
    QVERIFY(!motifOffers(functions, MotifFunctionMinimise));
    QVERIFY(!motifOffers(functions, MotifFunctionMaximise));
    QVERIFY(motifOffers(functions, MotifFunctionClose));
    QVERIFY(!motifOffers(decorations, MotifDecorMinimise));
    QVERIFY(!motifOffers(decorations, MotifDecorMaximise));
}

void TestEndToEnd::namesWithKeysAndClicksAndSavesOnlyOnceTheNoticeIsClosed()
{
    QVERIFY2(typeName(QStringLiteral("Marble")), qPrintable(m_why));
    // The focus is back on "Enter Name": three Tabs reach "Add Vowel 3rd Pos".
    QVERIFY2(keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")}),
             qPrintable(m_why));
    QVERIFY2(click(AddRandomSuffix), qPrintable(m_why));
    QVERIFY2(click(AddTitleAfter), qPrintable(m_why));
    QVERIFY2(saveAndCloseNotice(QStringLiteral("Marble.txt")), qPrintable(m_why));

    const QByteArray expected = expectedReport([](NameRecord &r, RandomSource &s) {
        enterName(r, U"Marble");
        addVowel(r, 3, s);
        addSuffix(r, s);
        addTitleAfter(r, s);
    });
    const QByteArray saved = readFile(path(QStringLiteral("Marble.txt")));
    QCOMPARE(saved.count("\r\n"), 6);
    QCOMPARE(saved, expected);
    QCOMPARE(filesInFolder(), QStringList{QStringLiteral("Marble.txt")});
}

void TestEndToEnd::flushAnsweredWithEnterMakesTheNextSaveEmpty()
{
    QVERIFY2(typeName(QStringLiteral("Z3R0 Cool")), qPrintable(m_why));
    QVERIFY2(click(AddRandomSuffix), qPrintable(m_why));
    QVERIFY2(click(AddTitleBefore), qPrintable(m_why));

    const std::optional<quint32> question = openDialogWith(QStringLiteral("ctrl+f"));
    QVERIFY2(question, qPrintable(m_why));
    QCOMPARE(windowTitle(*question), Title);
    // Yes is the default answer.
    QVERIFY2(keys({QStringLiteral("Return")}), qPrintable(m_why));
    QVERIFY2(waitUntilGone(*question), qPrintable(m_why));

    QVERIFY2(saveAndCloseNotice(QStringLiteral(".txt")), qPrintable(m_why));
    QCOMPARE(readFile(path(QStringLiteral(".txt"))), QByteArray("From the base string ',' you obtained:\r\n"
                                                                "Original name, via quarn formula: .\r\n"
                                                                "Quarn formula name, with modified vowels: .\r\n"
                                                                "Modified name with suffix: .\r\n"
                                                                "Modified name with prefix: .\r\n"
                                                                "Final name, including title(s): .\r\n"));
    QCOMPARE(filesInFolder(), QStringList{QStringLiteral(".txt")});
}

// The window and the console program drive one engine from one seed: the
// clicks of "kvt-names Marble" give the report that it prints.
void TestEndToEnd::savedReportIsTheConsoleProgramsReport()
{
    QVERIFY2(typeName(QStringLiteral("Marble")), qPrintable(m_why));
    QVERIFY2(click(AddRandomSuffix), qPrintable(m_why));
    QVERIFY2(click(AddRandomPrefix), qPrintable(m_why));
    QVERIFY2(saveAndCloseNotice(QStringLiteral("Marble.txt")), qPrintable(m_why));

    QProcess console;
    dieWithTest(console);
    console.start(QStringLiteral(KVT_NAMES_PROGRAM),
                  {QStringLiteral("-f"), QStringLiteral("report"), QStringLiteral("Marble")});
    QVERIFY2(console.waitForFinished(ToolTimeout), "kvt-names did not end");
    QCOMPARE(console.readAllStandardError(), QByteArray());
    QCOMPARE(console.exitCode(), 0);
    const QByteArray printed = console.readAllStandardOutput();
    QCOMPARE(printed.count("\r\n"), 6);
    QCOMPARE(readFile(path(QStringLiteral("Marble.txt"))), printed);
}

void TestEndToEnd::exitShortcutEndsAtOnceWithStatusZero()
{
    QVERIFY2(typeName(QStringLiteral("Tiger")), qPrintable(m_why));
    QVERIFY2(click(AddTitleAfter), qPrintable(m_why));
    QVERIFY2(keys({QStringLiteral("ctrl+e")}), qPrintable(m_why));

    QVERIFY2(m_program->waitForFinished(StepTimeout), "the program is still running");
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);
    QCOMPARE(filesInFolder(), QStringList());
}

void TestEndToEnd::copiesAWholeCutResultFromItsMenu()
{
    // Far more than the one line the base string's box shows.
    QStringList words;
    for (int i = 0; i < 12; ++i)
        words << QStringLiteral("Marble%1").arg(i);
    const QString name = words.join(QLatin1Char(' '));
    QVERIFY2(typeName(name), qPrintable(m_why));
    // With nothing selected, the first item that can be chosen is Select All;
    // then Copy, by its mnemonic.
    QVERIFY2(chooseFromMenu(BaseString, {QStringLiteral("Down"), QStringLiteral("Return")}), qPrintable(m_why));
    QVERIFY2(chooseFromMenu(BaseString, {QStringLiteral("c")}), qPrintable(m_why));
    QString copied;
    const bool whole = QTest::qWaitFor(
        [&] {
            copied =
                tool(m_xclip, {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}).out;
            return copied == name;
        },
        StepTimeout);
    QVERIFY2(whole, qPrintable(QStringLiteral("copied \"%1\", not \"%2\"").arg(copied, name)));
}

// Two monitors side by side on the one screen, at scale 1 and 2, as a desktop
// sets them per monitor: moved from one to the other, the window is at once
// as large as it is meant to be there, in its size hints too.
void TestEndToEnd::windowKeepsItsLogicalSizeOnMonitorsOfEveryScale()
{
    if (m_xrandr.isEmpty())
        QSKIP("needs xrandr (Debian package x11-xserver-utils)");
    // The left monitor takes the screen's one output, so no third monitor
    // covers both; removed again at the end, the screen is whole again.
    struct Monitors
    {
        TestEndToEnd *test;
        ~Monitors()
        {
            for (const char *name : {"KVT-LEFT", "KVT-RIGHT"})
                test->tool(test->m_xrandr, {QStringLiteral("--delmonitor"), QString::fromLatin1(name)});
        }
    } monitors{this};
    QVERIFY(tool(m_xrandr, {QStringLiteral("--setmonitor"), QStringLiteral("KVT-LEFT"),
                            QStringLiteral("1024/270x768/203+0+0"), QStringLiteral("screen")})
                .ok);
    QVERIFY(tool(m_xrandr, {QStringLiteral("--setmonitor"), QStringLiteral("KVT-RIGHT"),
                            QStringLiteral("1024/270x768/203+1024+0"), QStringLiteral("none")})
                .ok);
    const QString listed = tool(m_xrandr, {QStringLiteral("--listmonitors")}).out;
    QVERIFY2(listed.startsWith(QStringLiteral("Monitors: 2")), qPrintable(listed));

    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QStringLiteral("KVT-LEFT=1;KVT-RIGHT=2"));
    QVERIFY2(startProgram(env), qPrintable(m_why));

    const std::optional<QRect> start = geometry(m_main);
    QVERIFY(start);
    QVERIFY2(QRect(0, 0, 1024, 768).contains(*start), "the window did not start on the left monitor");
    QCOMPARE(start->width(), ClientWidth);
    const QSize logical = start->size();

    // Moves the window to `x` on the monitor of `scale` and waits until it
    // has its size there.
    const auto movedTo = [&](int x, int scale) {
        const QSize expected = logical * scale;
        const QString size = QStringLiteral("%1 by %2").arg(expected.width()).arg(expected.height());
        if (!xdotool({QStringLiteral("windowmove"), QString::number(m_main), QString::number(x), QStringLiteral("0")})
                 .ok)
            return fail(QStringLiteral("could not move the window"));
        std::optional<QRect> now;
        QString hints;
        const bool sized = QTest::qWaitFor(
            [&] {
                now = geometry(m_main);
                hints = xprop(m_main, QStringLiteral("WM_NORMAL_HINTS")).simplified();
                return now && now->x() == x && now->size() == expected &&
                       hints.contains(QStringLiteral("minimum size: ") + size) &&
                       hints.contains(QStringLiteral("maximum size: ") + size);
            },
            StepTimeout);
        return sized || fail(QStringLiteral("moved to x=%1 at scale %2, the window is %3x%4 at x=%5, not %6; %7")
                                 .arg(x)
                                 .arg(scale)
                                 .arg(now ? now->width() : 0)
                                 .arg(now ? now->height() : 0)
                                 .arg(now ? now->x() : 0)
                                 .arg(size, hints));
    };
    QVERIFY2(movedTo(1100, 2), qPrintable(m_why));
    QVERIFY2(movedTo(100, 1), qPrintable(m_why));
    QVERIFY2(movedTo(1200, 2), qPrintable(m_why));
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
