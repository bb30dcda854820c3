#include "ui/frmkvt2main.h"

#include "report/stagereport.h"
#include "ui/infotexts.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QTextLayout>

namespace kvt {

namespace {

// Sizes and positions are laid out on a 15-twip grid: one logical pixel.
QRect twips(int left, int top, int width, int height)
{
    return {left / 15, top / 15, width / 15, height / 15};
}

QFont arial(qreal points)
{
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

// Whether `part` has a strong letter outside isolates: the first one sets the
// direction of the whole text, so without one the rest could set another.
bool hasStrongLetter(TextView part)
{
    int isolates = 0;
    for (const char32_t c : part) {
        switch (QChar::direction(c)) {
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            ++isolates;
            break;
        case QChar::DirPDI:
            if (isolates > 0)
                --isolates;
            break;
        case QChar::DirL:
        case QChar::DirR:
        case QChar::DirAL:
            if (isolates == 0)
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

// Whether `part`, wrapped at the label's width, runs at least two lines past
// the bottom of its box. The label wraps at most this wide (its document may
// keep a margin), and a narrower wrap only makes more lines.
bool runsPastBox(const QLabel &label, const QString &part)
{
    const QRect box = label.contentsRect();
    QTextLayout layout(part, label.font());
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const qreal bottom = box.height() + 2 * QFontMetricsF(label.font()).lineSpacing();
    bool past = false;
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (y >= bottom) {
            past = true;
            break;
        }
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return past;
}

// How much of `text` is kept when cut at `limit`: up to the first space at
// or past it, or all of it.
TextView keptPart(TextView text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    return text.substr(0, text.find(U' ', limit));
}

// What a result label is given of a display text. A long text is cut only
// where the part kept already runs past the label's box, so what follows
// could only ever be drawn below it; otherwise (one very long word, say) a
// longer part is tried, up to the whole text.
QString givenText(const QLabel &label, TextView text)
{
    for (std::size_t limit = frmKVT2Main::ShownCharacters; limit < text.size(); limit *= 4) {
        const TextView kept = keptPart(text, limit);
        if (kept.size() == text.size())
            break;
        if (hasStrongLetter(kept)) {
            QString part = toQString(kept);
            if (runsPastBox(label, part))
                return part;
        }
    }
    return toQString(text);
}

} // namespace

QString shownText(TextView text, std::size_t limit)
{
    return toQString(keptPart(text, limit));
}

frmKVT2Main::frmKVT2Main(Dialogs dialogs, std::unique_ptr<RandomSource> source, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint),
      m_source(source ? std::move(source) : std::make_unique<MersenneSource>()), m_dialogs(std::move(dialogs))
{
    setObjectName(QStringLiteral("frmKVT2Main"));
    setWindowTitle(applicationTitle());
    if (!m_dialogs.showMessage || !m_dialogs.askYesNo || !m_dialogs.askText)
        m_dialogs = realDialogs(this);

    buildControls();
    buildMenu();
    // The client area has a fixed size; the window keeps it below the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    m_cmdEnterName->setFocus();
}

frmKVT2Main::~frmKVT2Main() = default;

void frmKVT2Main::buildControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("clientArea"));
    client->setFixedSize(369, 329);
    setCentralWidget(client);

    const auto label = [client](const char *name, const QString &caption, QRect geometry, qreal points,
                                const QString &tooltip) {
        auto *l = new QLabel(client);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        l->setText(caption);
        l->setGeometry(geometry);
        l->setFont(arial(points));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setWordWrap(true);
        l->setAccessibleName(tooltip.isEmpty() ? caption : tooltip);
        if (!tooltip.isEmpty()) {
            l->setToolTip(tooltip);
            // Results can be selected and copied with the mouse, but the
            // keyboard focus stays with the buttons.
            l->setTextInteractionFlags(Qt::TextSelectableByMouse);
            l->setContextMenuPolicy(Qt::DefaultContextMenu);
        }
        l->setFocusPolicy(Qt::NoFocus);
        return l;
    };
    const auto button = [client](const char *name, const QString &caption, QRect geometry, const QString &tooltip) {
        auto *b = new QPushButton(caption, client);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(geometry);
        b->setFont(arial(Small));
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAccessibleName(caption);
        if (!tooltip.isEmpty())
            b->setToolTip(tooltip);
        return b;
    };

    // Created in tab order, as the rows of the layout table run.
    m_cmdEnterName = button("cmdEnterName", QStringLiteral("Enter Name"), twips(120, 1320, 1695, 375), {});
    m_lblQuarnName1 =
        label("lblQuarnName1", {}, twips(120, 840, 1695, 375), Small, QStringLiteral("The new name, unaltered."));
    auto *vowel1 = button("cmdVwlPos1", QStringLiteral("Add Vowel 1st Pos"), twips(1920, 1320, 1695, 375), {});
    m_lblPhase2 = label("lblPhase2", {}, twips(1920, 840, 1695, 375), Small,
                        QStringLiteral("The new name, (perhaps) with modified vowels."));
    auto *vowel2 = button("cmdVwlPos2", QStringLiteral("Add Vowel 2nd Pos"), twips(1920, 1680, 1695, 375), {});
    auto *vowel3 = button("cmdVwlPos3", QStringLiteral("Add Vowel 3rd Pos"), twips(1920, 2040, 1695, 375), {});
    auto *vowel4 = button("cmdVwlPos4", QStringLiteral("Add Vowel 4th Pos"), twips(1920, 2400, 1695, 375), {});
    auto *vowel5 = button("cmdVwlPos5", QStringLiteral("Add Vowel 5th Pos"), twips(1920, 2760, 1695, 375), {});
    auto *reset2 = button("cmdReset", QStringLiteral("Phase 2 Reset"), twips(1920, 3240, 1695, 375),
                          QStringLiteral("Put 'Phase 2' back to the unaltered Quarn Name."));
    auto *suffix = button("cmdPhase3", QStringLiteral("Add random suffix"), twips(3720, 1320, 1695, 375), {});
    m_lblPhase3 =
        label("lblPhase3", {}, twips(3720, 840, 1695, 375), Small, QStringLiteral("The new name, with a suffix."));
    label("lblPhase1Title", QStringLiteral("Phase 1"), twips(120, 480, 975, 255), Large, {});
    label("lblPhase2Title", QStringLiteral("Phase 2"), twips(1920, 480, 975, 255), Large, {});
    label("lblPhase3Title", QStringLiteral("Phase 3"), twips(3720, 480, 975, 255), Large, {});
    auto *prefix = button("cmdPhase4", QStringLiteral("Add random prefix"), twips(3720, 2760, 1695, 375), {});
    label("lblPhase4Title", QStringLiteral("Phase 4"), twips(3720, 1920, 975, 255), Large, {});
    m_lblPhase4 =
        label("lblPhase4", {}, twips(3720, 2280, 1695, 375), Small, QStringLiteral("The new name, with a prefix."));
    label("lblTitle", QStringLiteral("Base string:"), twips(120, 120, 1335, 375), Large, {});
    m_lblOriginal =
        label("lblOriginal", {}, twips(1440, 120, 3975, 375), Large, QStringLiteral("The word/name you input."));
    label("lblPhase5Title", QStringLiteral("Phase 5"), twips(120, 3360, 975, 255), Large, {});
    m_lblPhase5 =
        label("lblPhase5", {}, twips(120, 3720, 5295, 615), Small, QStringLiteral("The new name, with titles."));
    auto *before = button("cmdPhase5y", QStringLiteral("Add title (before)"), twips(120, 4440, 1695, 375), {});
    auto *reset5 = button("cmdPhase5Reset", QStringLiteral("Phase 5 Reset"), twips(3720, 4440, 1695, 375), {});
    auto *after = button("cmdPhase5x", QStringLiteral("Add title (after)"), twips(1920, 4440, 1695, 375), {});

    QWidget *order[] = {m_cmdEnterName, vowel1, vowel2, vowel3, vowel4, vowel5,
                        reset2,         suffix, prefix, before, reset5, after};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(m_cmdEnterName, &QPushButton::clicked, this, &frmKVT2Main::enterNameCommand);
    const std::pair<QPushButton *, int> vowels[] = {{vowel1, 1}, {vowel2, 2}, {vowel3, 3}, {vowel4, 4}, {vowel5, 5}};
    for (const auto &[b, k] : vowels)
        connect(b, &QPushButton::clicked, this,
                [this, k = k] { run([k](NameRecord &r, RandomSource &s) { addVowel(r, k, s); }); });
    connect(reset2, &QPushButton::clicked, this,
            [this] { run([](NameRecord &r, RandomSource &) { resetPhase2(r); }); });
    connect(suffix, &QPushButton::clicked, this, [this] { run(addSuffix); });
    connect(prefix, &QPushButton::clicked, this, [this] { run(addPrefix); });
    connect(before, &QPushButton::clicked, this, [this] { run(addTitleBefore); });
    connect(after, &QPushButton::clicked, this, [this] { run(addTitleAfter); });
    connect(reset5, &QPushButton::clicked, this,
            [this] { run([](NameRecord &r, RandomSource &) { resetPhase5(r); }); });
}

void frmKVT2Main::buildMenu()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("mainmenuGeneral"));

    const auto item = [this, file](const char *name, const QString &caption, QKeySequence shortcut) {
        QAction *action = file->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        // Shortcuts work while the menu is closed, too.
        addAction(action);
        return action;
    };

    connect(item("menuReset", QStringLiteral("&Flush System"), QKeySequence(Qt::CTRL | Qt::Key_F)), &QAction::triggered,
            this, &frmKVT2Main::flushCommand);
    connect(item("menuOutput", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S)), &QAction::triggered, this,
            &frmKVT2Main::saveCommand);
    file->addSeparator()->setObjectName(QStringLiteral("menuSeparator"));
    connect(item("menuInstructions", QStringLiteral("Instructions"), {}), &QAction::triggered, this,
            [this] { m_dialogs.showMessage(instructionsText()); });
    connect(item("menuAbout", QStringLiteral("About"), {}), &QAction::triggered, this,
            [this] { m_dialogs.showMessage(aboutText()); });
    file->addSeparator()->setObjectName(QStringLiteral("menuSeparator2"));
    connect(item("menuExit", QStringLiteral("&Exit"), QKeySequence(Qt::CTRL | Qt::Key_E)), &QAction::triggered, this,
            [] { QCoreApplication::exit(0); });
}

template <typename Operation> void frmKVT2Main::run(Operation operation)
{
    operation(m_record, *m_source);
    showResults();
}

void frmKVT2Main::showResults()
{
    const std::pair<QLabel *, const Text *> shown[] = {
        {m_lblOriginal, &m_record.lblOriginal}, {m_lblQuarnName1, &m_record.lblQuarnName1},
        {m_lblPhase2, &m_record.lblPhase2},     {m_lblPhase3, &m_record.lblPhase3},
        {m_lblPhase4, &m_record.lblPhase4},     {m_lblPhase5, &m_record.lblPhase5},
    };
    for (const auto &[label, text] : shown)
        label->setText(givenText(*label, *text));
}

void frmKVT2Main::enterNameCommand()
{
    const QString text = m_dialogs.askText(QStringLiteral("Enter a name/word."));
    enterName(m_record, text.toStdU32String());
    showResults();
}

void frmKVT2Main::flushCommand()
{
    if (!m_dialogs.askYesNo(QStringLiteral("Are you sure you want to flush the system?")))
        return;
    flush(m_record);
    showResults();
}

void frmKVT2Main::saveCommand()
{
    saveStageReport(m_record, m_dialogs.showMessage);
}

} // namespace kvt
