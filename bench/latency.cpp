// Command latency inside the program: from a button's click to its result
// labels updated, painted and flushed to the window system, for a typical
// name and for Phase 5 names of 1,000, 10,000 and 100,000 titles (the last
// about 1 MB). For comparison it also times a result label given the whole
// long text. And it checks that what the window gives a label of a long text
// paints exactly the picture that the whole text paints, for those names and
// for base strings made to be hard to cut.
//
// Prints rows of the benchmark table, then "note:" lines.

#include "engine/namerecord.h"
#include "ui/dialogs.h"
#include "ui/frmkvt2main.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kvt;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double TypicalGoalMs = 1.0;
constexpr double FrameGoalMs = 1000.0 / 60.0;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] void die(const char *why)
{
    std::fprintf(stderr, "bench_latency: %s\n", why);
    std::exit(1);
}

// Counts the paints a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Lets everything pending run, so a sample starts from an idle window.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A click, then the update it posted: the changed labels are painted and the
// window flushed before sendPostedEvents returns.
double clickToPainted(QPushButton *button)
{
    const Clock::time_point start = Clock::now();
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    return msSince(start);
}

double setTextToPainted(QLabel *label, const QString &text)
{
    const Clock::time_point start = Clock::now();
    label->setText(text);
    QCoreApplication::sendPostedEvents();
    return msSince(start);
}

void row(const QString &what, double ms, double goalMs)
{
    const char *goal = goalMs == FrameGoalMs ? "< 16.7 ms (one 60 Hz frame)" : "< 1 ms";
    std::printf("| %s | %.3f ms | - | - | %s | %s |\n", qPrintable(what), ms, goal, ms < goalMs ? "yes" : "no");
}

// A click against the typical click of the same run, which loads the machine
// alike: the figure that stays comparable from one run to the next.
void ratioRow(const QString &what, double ms, double typicalMs, double goalRatio)
{
    const double ratio = ms / typicalMs;
    std::printf("| %s | %.3f ms | %.3f ms | %.2f | <= %.0f x typical click | %s |\n", qPrintable(what), ms, typicalMs,
                ratio, goalRatio, ratio <= goalRatio ? "yes" : "no");
}

void infoRow(const QString &what, double ms)
{
    std::printf("| %s | %.3f ms | - | - | (for comparison) | - |\n", qPrintable(what), ms);
}

// Whether a label shows only whole lines of the text the window gave it:
// all of `whole`, or a beginning of it ended by an ellipsis, that its box
// holds. With KVT_BENCH_PICTURES set to a folder, a screenshot of the label
// is saved there as `name`.png.
bool wholeLinesOnly(QLabel *label, const Text &whole, const QString &name)
{
    QString shown = label->text();
    // A mark after the ellipsis may keep the direction of the whole text.
    if (shown.endsWith(QChar(0x200F)))
        shown.chop(1);
    const QString wholeText = QString::fromStdU32String(whole);
    const bool cutRight =
        shown == wholeText || (shown.endsWith(QChar(0x2026)) && wholeText.startsWith(shown.chopped(1)));
    const QString folder = qEnvironmentVariable("KVT_BENCH_PICTURES");
    if (!folder.isEmpty())
        label->grab().save(QStringLiteral("%1/%2.png").arg(folder, name));
    return cutRight && label->heightForWidth(label->width()) <= label->height();
}

QString yesOrNo(bool yes)
{
    return yes ? QStringLiteral("yes") : QStringLiteral("NO");
}

Text repeated(TextView piece, std::size_t times)
{
    Text out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    // The dialogs answer at once: what is timed is the window's own work.
    QString entry = QStringLiteral("Marble");
    Dialogs dialogs;
    dialogs.showMessage = [](const QString &) {};
    dialogs.askYesNo = [](const QString &, bool) { return true; };
    dialogs.askText = [&entry](const QString &) { return entry; };
    frmKVT2Main window(dialogs);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        die("the window was never exposed");

    const auto button = [&](const char *name) {
        auto *b = window.findChild<QPushButton *>(QLatin1String(name));
        if (!b)
            die(name);
        return b;
    };
    const auto label = [&](const char *name) {
        auto *l = window.findChild<QLabel *>(QLatin1String(name));
        if (!l)
            die(name);
        return l;
    };
    QLabel *phase5 = label("lblPhase5");
    auto *phase5Paints = new PaintCounter(phase5);

    QTest::mouseClick(button("cmdEnterName"), Qt::LeftButton);
    settle();

    // A typical name: every phase button in turn, many times over.
    const char *const phaseButtons[] = {"cmdVwlPos1", "cmdVwlPos2", "cmdVwlPos3",    "cmdVwlPos4",
                                        "cmdVwlPos5", "cmdReset",   "cmdPhase3",     "cmdPhase4",
                                        "cmdPhase5y", "cmdPhase5x", "cmdPhase5Reset"};
    std::vector<double> typical;
    for (int cycle = 0; cycle < 40; ++cycle) {
        for (const char *name : phaseButtons) {
            typical.push_back(clickToPainted(button(name)));
            settle();
        }
    }
    const double typicalMs = median(typical);
    row(QStringLiteral("Click to painted: typical name, any phase button"), typicalMs, TypicalGoalMs);

    // Long Phase 5 names. "Add title (after)" appends, so the start of the
    // text, which is all a label shows, stays; "Add title (before)" changes it
    // and so repaints. Both are timed.
    QPushButton *after = button("cmdPhase5x");
    QPushButton *before = button("cmdPhase5y");
    QTest::mouseClick(button("cmdPhase5Reset"), Qt::LeftButton);
    settle();
    QStringList notes;
    int titles = 0;
    for (const int target : {1000, 10000, 100000}) {
        while (titles < target) {
            after->click();
            ++titles;
        }
        settle();
        const std::size_t length = window.record().lblPhase5.size();
        std::vector<double> appended, prepended;
        int appendedPaints = 0, prependedPaints = 0;
        for (int i = 0; i < 15; ++i) {
            int paints = phase5Paints->paints;
            appended.push_back(clickToPainted(after));
            appendedPaints += phase5Paints->paints - paints;
            settle();
            paints = phase5Paints->paints;
            prepended.push_back(clickToPainted(before));
            prependedPaints += phase5Paints->paints - paints;
            settle();
        }
        titles += 30;
        const QLocale english(QLocale::English);
        const QString size = QStringLiteral("%1 titles (%2 characters)")
                                 .arg(english.toString(target), english.toString(qulonglong(length)));
        row(QStringLiteral("Click to painted: %1, Add title (after)").arg(size), median(appended), FrameGoalMs);
        row(QStringLiteral("Click to painted: %1, Add title (before)").arg(size), median(prepended), FrameGoalMs);
        if (target == 100000) {
            ratioRow(QStringLiteral("Click against a typical click: %1, Add title (after)").arg(size),
                     median(appended), typicalMs, 3);
            ratioRow(QStringLiteral("Click against a typical click: %1, Add title (before)").arg(size),
                     median(prepended), typicalMs, 6);
            // The engine's own share of such a click: the same operations on
            // a copy of the record, without the window.
            NameRecord record = window.record();
            MersenneSource source;
            std::vector<double> engineAfter, engineBefore;
            for (int i = 0; i < 15; ++i) {
                Clock::time_point start = Clock::now();
                addTitleAfter(record, source);
                engineAfter.push_back(msSince(start));
                start = Clock::now();
                addTitleBefore(record, source);
                engineBefore.push_back(msSince(start));
            }
            infoRow(QStringLiteral("Engine alone: %1, Add title (after)").arg(size), median(engineAfter));
            infoRow(QStringLiteral("Engine alone: %1, Add title (before)").arg(size), median(engineBefore));
        }

        // The same label given the whole text, as it was before the cut.
        const Text whole = window.record().lblPhase5;
        const QString wholeText = QString::fromStdU32String(whole);
        const QString given = phase5->text();
        std::vector<double> uncut;
        for (int i = 0; i < 3; ++i) {
            uncut.push_back(setTextToPainted(phase5, i % 2 ? wholeText : wholeText + QStringLiteral(" Alpha")));
            settle();
        }
        phase5->setText(given);
        settle();
        infoRow(QStringLiteral("Label given the whole text: %1").arg(size), median(uncut));

        notes << QStringLiteral("%1: lblPhase5 repainted by %2 of 15 clicks after and %3 of 15 before; "
                                "shows whole lines only: %4")
                     .arg(size)
                     .arg(appendedPaints)
                     .arg(prependedPaints)
                     .arg(yesOrNo(wholeLinesOnly(phase5, whole, QStringLiteral("lblPhase5-%1-titles").arg(target))));
    }

    // The base string is the one result that is typed, so it can hold long
    // words, marks without width or letters of either direction (up to the
    // input field's 32767 characters). Each is entered as a person would.
    struct Case
    {
        const char *name;
        const char *what;
        Text text;
    };
    const Case cases[] = {
        {"words", "eight 1500-letter words", repeated(repeated(U"w", 1500) + U" ", 8) + U"end"},
        {"long-word", "one 5000-letter word, then three words", repeated(U"x", 5000) + U" the Avenger Omega"},
        {"marks", "a letter with 5000 combining marks, then three words",
         Text(U"a") + repeated(U"\u0301", 5000) + U" the Avenger Omega"},
        {"right-to-left", "2500 hyphens and spaces, then two Hebrew words",
         repeated(U"- ", 2500) + U"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"},
    };
    QLabel *original = label("lblOriginal");
    for (const Case &c : cases) {
        entry = QString::fromStdU32String(c.text);
        const Clock::time_point start = Clock::now();
        QTest::mouseClick(button("cmdEnterName"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents();
        const double ms = msSince(start);
        settle();
        notes << QStringLiteral("lblOriginal, %1: Enter Name to painted %2 ms; shows whole lines only: %3")
                     .arg(QLatin1String(c.what))
                     .arg(ms, 0, 'f', 3)
                     .arg(yesOrNo(wholeLinesOnly(original, c.text, QStringLiteral("lblOriginal-%1").arg(c.name))));
    }

    for (const QString &note : notes)
        std::printf("note: %s\n", qPrintable(note));
    return 0;
}
