/*
 * Builds the program's main window: a fixed-size client area of captions, result labels and
 * buttons placed on a twip grid, and a File menu. Each button runs one operation on the window's
 * NameRecord through run(), which gets back the set of displays the operation changed, refreshes
 * just those labels and has the Announcer speak them with their captions. Dialogs and the random
 * source are handed in, so that scripted ones can take the place of the real dialogs and the
 * Mersenne source. Save, Flush and the text boxes go through the same Dialogs.
 */
#include "ui/frmkvt2main.h"

#include "report/stagereport.h"
#include "ui/announcer.h"
#include "ui/infotexts.h"
#include "ui/resultlabel.h"
#include "ui/textshaping.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QWindow>

namespace kvt {

namespace {

// Sizes and positions are laid out on a 15-twip grid: one logical pixel.
QRect twips(int left, int top, int width, int height)
{
    // Integer division truncates: twips(120, 1320, 1695, 375) gives the rectangle (8, 88, 113,
    // 25).
    return {left / 15, top / 15, width / 15, height / 15};
}

QFont arial(qreal points)
{
    // Weight, italic, underline and strike-out are all set explicitly, so every caption, result
    // and button gets the same plain face at the given size.
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

constexpr qreal Small = 8.25;
constexpr qreal Large = 9.75;

// Return and Enter press the focused button, as Space does, the way buttons
// behave on Windows. No button becomes a default button, which would take
// Return wherever the focus is.
class ReturnPressesButton : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every other event passes on untouched.
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad modifier is dropped so that the keypad's Enter counts as a plain Enter; any
        // other modifier, such as Ctrl+Return, is left to the window.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || modifiers != Qt::NoModifier)
            return false;
        // An auto-repeated key is swallowed without a click, so holding Return down clicks the
        // button once. The cast holds because the filter is installed only on the window's push
        // buttons.
        if (!key->isAutoRepeat())
            static_cast<QPushButton *>(watched)->click();
        return true;
    }
};

} // namespace

// A null source is replaced by a MersenneSource.
frmKVT2Main::frmKVT2Main(Dialogs dialogs, std::unique_ptr<RandomSource> source, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint),
      m_source(source ? std::move(source) : std::make_unique<MersenneSource>()), m_dialogs(std::move(dialogs))
{
    setObjectName(QStringLiteral("frmKVT2Main"));
    setWindowTitle(applicationTitle());
    // If any one of the three dialog functions is empty, all three are replaced by the real
    // dialogs.
    if (!m_dialogs.showMessage || !m_dialogs.askYesNo || !m_dialogs.askText)
        m_dialogs = realDialogs(this);

    // The controls go first: the menu and the fixed-size constraint work on the window as the
    // controls have built it.
    buildControls();
    buildMenu();
    // The client area has a fixed size; the window keeps it below the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    m_cmdEnterName->setFocus();
}

// The result labels refer to the record's texts: they go first, before the
// record, which would otherwise end before the base class deletes them.
frmKVT2Main::~frmKVT2Main()
{
    delete takeCentralWidget();
}

void frmKVT2Main::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The window handle exists only once the window is shown; UniqueConnection keeps a second show
    // from connecting the slot again.
    connect(windowHandle(), &QWindow::screenChanged, this, &frmKVT2Main::keepLogicalSize, Qt::UniqueConnection);
}

// Moved to a screen of another scale, the window keeps its size in device
// pixels, which cuts it off on a larger scale and leaves it too big on a
// smaller one. It is given back its own size in the new screen's pixels,
// once the move's own change of geometry has been taken in.
void frmKVT2Main::keepLogicalSize()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Only while the size is fixed (minimum equal to maximum, as the fixed-size layout
            // makes it) is the window resized, to that minimum in logical pixels.
            if (QWindow *window = windowHandle(); window && minimumSize() == maximumSize())
                window->resize(minimumSize());
        },
        Qt::QueuedConnection);
}

void frmKVT2Main::buildControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("clientArea"));
    // The client area is 369 by 329 logical pixels; the grid rectangles below stay within it.
    client->setFixedSize(369, 329);
    setCentralWidget(client);

    const auto caption = [client](const char *name, const QString &text, QRect geometry, qreal points) {
        auto *l = new QLabel(text, client);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(geometry);
        l->setFont(arial(points));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Captions are plain text with word wrap, and never take the focus.
        l->setWordWrap(true);
        l->setFocusPolicy(Qt::NoFocus);
        return l;
    };
    const auto result = [client](const char *name, QRect geometry, qreal points, const QString &tooltip) {
        auto *l = new ResultLabel(tooltip, client);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(geometry);
        l->setFont(arial(points));
        return l;
    };
    auto *filter = new ReturnPressesButton(client);
    const auto button = [client, filter](const char *name, const QString &caption, QRect geometry,
                                         const QString &tooltip) {
        auto *b = new QPushButton(caption, client);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(geometry);
        b->setFont(arial(Small));
        // Neither auto-default nor default, so Return reaches the filter instead of clicking a
        // default button.
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
        // The caption is also the accessible name, and a tooltip is set only when one is given.
        b->setAccessibleName(caption);
        b->installEventFilter(filter);
        if (!tooltip.isEmpty())
            b->setToolTip(tooltip);
        return b;
    };

    // Created in tab order, as the rows of the layout table run.
    m_cmdEnterName = button("cmdEnterName", QStringLiteral("Enter Name"), twips(120, 1320, 1695, 375), {});
    m_lblQuarnName1 =
        result("lblQuarnName1", twips(120, 840, 1695, 375), Small, QStringLiteral("The new name, unaltered."));
    auto *vowel1 = button("cmdVwlPos1", QStringLiteral("Add Vowel 1st Pos"), twips(1920, 1320, 1695, 375), {});
    m_lblPhase2 = result("lblPhase2", twips(1920, 840, 1695, 375), Small,
                         QStringLiteral("The new name, (perhaps) with modified vowels."));
    auto *vowel2 = button("cmdVwlPos2", QStringLiteral("Add Vowel 2nd Pos"), twips(1920, 1680, 1695, 375), {});
    auto *vowel3 = button("cmdVwlPos3", QStringLiteral("Add Vowel 3rd Pos"), twips(1920, 2040, 1695, 375), {});
    auto *vowel4 = button("cmdVwlPos4", QStringLiteral("Add Vowel 4th Pos"), twips(1920, 2400, 1695, 375), {});
    auto *vowel5 = button("cmdVwlPos5", QStringLiteral("Add Vowel 5th Pos"), twips(1920, 2760, 1695, 375), {});
    auto *reset2 = button("cmdReset", QStringLiteral("Phase 2 Reset"), twips(1920, 3240, 1695, 375),
                          QStringLiteral("Put 'Phase 2' back to the unaltered Quarn Name."));
    auto *suffix = button("cmdPhase3", QStringLiteral("Add random suffix"), twips(3720, 1320, 1695, 375), {});
    m_lblPhase3 =
        result("lblPhase3", twips(3720, 840, 1695, 375), Small, QStringLiteral("The new name, with a suffix."));
    QLabel *lblPhase1Title = caption("lblPhase1Title", QStringLiteral("Phase 1"), twips(120, 480, 975, 255), Large);
    QLabel *lblPhase2Title = caption("lblPhase2Title", QStringLiteral("Phase 2"), twips(1920, 480, 975, 255), Large);
    QLabel *lblPhase3Title = caption("lblPhase3Title", QStringLiteral("Phase 3"), twips(3720, 480, 975, 255), Large);
    auto *prefix = button("cmdPhase4", QStringLiteral("Add random prefix"), twips(3720, 2760, 1695, 375), {});
    QLabel *lblPhase4Title = caption("lblPhase4Title", QStringLiteral("Phase 4"), twips(3720, 1920, 975, 255), Large);
    m_lblPhase4 =
        result("lblPhase4", twips(3720, 2280, 1695, 375), Small, QStringLiteral("The new name, with a prefix."));
    QLabel *lblTitle = caption("lblTitle", QStringLiteral("Base string:"), twips(120, 120, 1335, 375), Large);
    m_lblOriginal =
        result("lblOriginal", twips(1440, 120, 3975, 375), Large, QStringLiteral("The word/name you input."));
    QLabel *lblPhase5Title = caption("lblPhase5Title", QStringLiteral("Phase 5"), twips(120, 3360, 975, 255), Large);
    m_lblPhase5 = result("lblPhase5", twips(120, 3720, 5295, 615), Small, QStringLiteral("The new name, with titles."));
    auto *before = button("cmdPhase5y", QStringLiteral("Add title (before)"), twips(120, 4440, 1695, 375), {});
    auto *reset5 = button("cmdPhase5Reset", QStringLiteral("Phase 5 Reset"), twips(3720, 4440, 1695, 375), {});
    auto *after = button("cmdPhase5x", QStringLiteral("Add title (after)"), twips(1920, 4440, 1695, 375), {});

    // Each caption names its result for screen readers.
    const std::pair<QLabel *, ResultLabel *> captioned[] = {
        {lblTitle, m_lblOriginal},     {lblPhase1Title, m_lblQuarnName1}, {lblPhase2Title, m_lblPhase2},
        {lblPhase3Title, m_lblPhase3}, {lblPhase4Title, m_lblPhase4},     {lblPhase5Title, m_lblPhase5},
    };
    // setBuddy ties each caption to its result label.
    for (const auto &[caption, result] : captioned)
        caption->setBuddy(result);
    // m_captions keeps the order of this table, which results() relies on: index 0 is the base
    // string's caption, 1 to 5 those of Phase 1 to Phase 5.
    for (std::size_t i = 0; i < std::size(captioned); ++i)
        m_captions[i] = captioned[i].first;
    m_announcer = new Announcer(client);

    // setTabOrder is chained pairwise, so Tab goes from Enter Name through the five vowel buttons,
    // the resets and the phase buttons to Add title (after).
    QWidget *order[] = {m_cmdEnterName, vowel1, vowel2, vowel3, vowel4, vowel5,
                        reset2,         suffix, prefix, before, reset5, after};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(m_cmdEnterName, &QPushButton::clicked, this, &frmKVT2Main::enterNameCommand);
    const std::pair<QPushButton *, int> vowels[] = {{vowel1, 1}, {vowel2, 2}, {vowel3, 3}, {vowel4, 4}, {vowel5, 5}};
    // The init-capture copies each position into its own lambda, so each button adds its vowel at
    // its own position, 1 to 5.
    for (const auto &[b, k] : vowels)
        connect(b, &QPushButton::clicked, this,
                [this, k = k] { run([k](NameRecord &r, RandomSource &s) { return addVowel(r, k, s); }); });
    // The resets take no random value; their lambdas ignore the source to fit run()'s form.
    connect(reset2, &QPushButton::clicked, this,
            [this] { run([](NameRecord &r, RandomSource &) { return resetPhase2(r); }); });
    connect(suffix, &QPushButton::clicked, this, [this] { run(addSuffix); });
    connect(prefix, &QPushButton::clicked, this, [this] { run(addPrefix); });
    connect(before, &QPushButton::clicked, this, [this] { run(addTitleBefore); });
    connect(after, &QPushButton::clicked, this, [this] { run(addTitleAfter); });
    connect(reset5, &QPushButton::clicked, this,
            [this] { run([](NameRecord &r, RandomSource &) { return resetPhase5(r); }); });
}

void frmKVT2Main::buildMenu()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mainmenuGeneral"));

    // The shortcuts are passed as a list, so one item can answer to several keys.
    const auto item = [this, file](const char *name, const QString &caption, QList<QKeySequence> shortcuts) {
        QAction *action = file->addAction(caption);
        action->setObjectName(QLatin1String(name));
        // The first is the one the menu shows.
        action->setShortcuts(shortcuts);
        action->setShortcutContext(Qt::WindowShortcut);
        // Shortcuts work while the menu is closed, too.
        addAction(action);
        return action;
    };

    connect(item("menuReset", QStringLiteral("&Flush System"), {QKeySequence(Qt::CTRL | Qt::Key_F)}),
            &QAction::triggered, this, &frmKVT2Main::flushCommand);
    connect(item("menuOutput", QStringLiteral("&Save"), {QKeySequence(Qt::CTRL | Qt::Key_S)}), &QAction::triggered,
            this, &frmKVT2Main::saveCommand);
    file->addSeparator()->setObjectName(QStringLiteral("menuSeparator"));
    connect(item("menuInstructions", QStringLiteral("&Instructions"),
                 QKeySequence::keyBindings(QKeySequence::HelpContents)),
            &QAction::triggered, this, [this] { m_dialogs.showMessage(instructionsText()); });
    connect(item("menuAbout", QStringLiteral("&About"), {}), &QAction::triggered, this,
            [this] { m_dialogs.showMessage(aboutText()); });
    file->addSeparator()->setObjectName(QStringLiteral("menuSeparator2"));
    // Exit answers to Ctrl+E and to every platform binding for Quit.
    connect(
        item("menuExit", QStringLiteral("&Exit"),
             QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_E)} + QKeySequence::keyBindings(QKeySequence::Quit)),
        &QAction::triggered, this, [] { QCoreApplication::exit(0); });
}

template <typename Operation> void frmKVT2Main::run(Operation operation)
{
    // The operation changes the record and returns the displays it changed; the labels are
    // refreshed before the announcement is spoken.
    const Displays set = operation(m_record, *m_source);
    showResults(set);
    announceResults(set);
}

std::array<frmKVT2Main::Result, 6> frmKVT2Main::results() const
{
    // One entry per display, in screen order: its flag, its label, its caption and the record's
    // text for it.
    return {{
        {Display::Original, m_lblOriginal, m_captions[0], m_record.lblOriginal},
        {Display::QuarnName1, m_lblQuarnName1, m_captions[1], m_record.lblQuarnName1},
        {Display::Phase2, m_lblPhase2, m_captions[2], m_record.lblPhase2},
        {Display::Phase3, m_lblPhase3, m_captions[3], m_record.lblPhase3},
        {Display::Phase4, m_lblPhase4, m_captions[4], m_record.lblPhase4},
        {Display::Phase5, m_lblPhase5, m_captions[5], m_record.lblPhase5},
    }};
}

void frmKVT2Main::showResults(Displays set)
{
    // The labels refer to the record's texts; one whose text was not set is
    // not looked at, however long its text.
    for (const Result &result : results()) {
        // Labels outside the set keep what they showed before.
        if (set.testFlag(result.display))
            result.label->showResult(result.text);
    }
}

void frmKVT2Main::announceResults(Displays set)
{
    // Of a very long result, a reader is given the beginning: no one listens
    // to more, and the whole of it would cost every click its conversion.
    constexpr std::size_t SpokenMost = 1000;
    QStringList spoken;
    for (const Result &result : results()) {
        if (!set.testFlag(result.display))
            continue;
        // Each result after its caption, as a reader finds them on screen.
        QString caption = result.caption->text();
        // Captions get a colon unless they have one: "Phase 2" becomes "Phase 2:", while "Base
        // string:" stays as it is.
        if (!caption.endsWith(u':'))
            caption += u':';
        const TextView text(result.text);
        // An empty result is spoken as the word "empty". A result of 1500 characters is cut to its
        // first 1000, and the ellipsis is added.
        QString said = text.empty() ? QStringLiteral("empty") : toQString(text.substr(0, SpokenMost));
        if (text.size() > SpokenMost)
            said += Ellipsis;
        // With Phase 3 and Phase 4 set, the text spoken is, for example, "Phase 3: abc. Phase 4:
        // xabc".
        spoken << caption + u' ' + said;
    }
    // An empty set announces nothing, and the previous announcement stays as the text.
    if (!spoken.isEmpty())
        m_announcer->announce(spoken.join(QStringLiteral(". ")));
}

void frmKVT2Main::enterNameCommand()
{
    // A cancelled dialog gives the empty text, which goes to enterName as it is; the text is
    // turned into UTF-32 for the record.
    const Text word = m_dialogs.askText(QStringLiteral("Enter a name/word.")).toStdU32String();
    run([&word](NameRecord &record, RandomSource &) { return enterName(record, word); });
}

void frmKVT2Main::flushCommand()
{
    // Yes is the default here, but only an explicit Yes flushes; No or closing the box leaves the
    // record untouched.
    if (!m_dialogs.askYesNo(QStringLiteral("Are you sure you want to flush the system?"), true))
        return;
    // One fixed sentence is announced in place of the cleared results, however many displays flush
    // reports.
    showResults(flush(m_record));
    m_announcer->announce(QStringLiteral("All stages cleared."));
}

void frmKVT2Main::saveCommand()
{
    // The folder and the write hooks keep their defaults, so saveStageReport chooses the folder
    // itself.
    saveStageReport(m_record, {m_dialogs.showMessage, [this](const QString &text) {
                                   // Replacing someone's file is never the default.
                                   return m_dialogs.askYesNo(text, false);
                               }});
}

} // namespace kvt
