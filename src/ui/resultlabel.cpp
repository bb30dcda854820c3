#include "ui/resultlabel.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace kvt {

namespace {

constexpr QChar Ellipsis(0x2026);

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

// Lays `text` out as the label wraps it and calls `line` with each line's
// start, end and bottom edge until it returns false.
template <typename LineFn> void forEachLine(const QLabel &label, const QString &text, LineFn line)
{
    QString laid = text;
    // The label breaks lines at a line feed; a bare layout does so only at
    // the line separator.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, label.font());
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(label.contentsRect().width());
        l.setPosition(QPointF(0, y));
        y += l.height();
        if (!line(l.textStart(), l.textStart() + l.textLength(), y))
            break;
    }
    layout.endLayout();
}

// Whether `part`, wrapped at the label's width, runs at least two lines past
// the bottom of its box.
bool runsPastBox(const QLabel &label, const QString &part)
{
    const qreal bottom = label.contentsRect().height() + 2 * QFontMetricsF(label.font()).lineSpacing();
    bool past = false;
    forEachLine(label, part, [&](int, int, qreal lineBottom) {
        past = lineBottom > bottom;
        return !past;
    });
    return past;
}

// Where the lines of `text` fall, as the label wraps them: the last line
// that fits the box, and whether all of the text fits.
struct LineScan
{
    qsizetype lastStart = 0;
    qsizetype lastEnd = 0;
    bool settled = false; // the lines that fit are known
    bool whole = false;   // and they hold all of the text
};

// Lays out the first `window` characters of `text`. Only the lines up to two
// past the box matter, and the lines that fit are the same in a beginning of
// the text that runs that far, so a long text is laid out only as far as it
// must be.
LineScan scanLines(const QLabel &label, const QString &text, qsizetype window)
{
    const qreal height = label.contentsRect().height();
    const bool all = window >= text.size();
    LineScan scan;
    int past = 0;
    bool first = true;
    forEachLine(label, all ? text : text.left(window), [&](int start, int end, qreal bottom) {
        // The first line is kept even when the box is lower than a line.
        if (bottom <= height || first) {
            scan.lastStart = start;
            scan.lastEnd = end;
            first = false;
            return true;
        }
        return ++past < 2;
    });
    scan.settled = past >= 2 || all;
    scan.whole = all && past == 0;
    return scan;
}

// `n`, or the last place before it where `text` can be cut between two
// characters as a reader sees them.
qsizetype boundaryAtOrBefore(const QString &text, qsizetype n)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(n);
    if (graphemes.isAtBoundary())
        return n;
    return qMax<qsizetype>(0, graphemes.toPreviousBoundary());
}

} // namespace

ResultLabel::ResultLabel(const QString &tooltip, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
    setToolTip(tooltip);
    setAccessibleDescription(tooltip);
    // Results can be selected and copied with the mouse, but the keyboard
    // focus stays with the buttons.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::NoFocus);
}

ResultLabel::~ResultLabel() = default;

TextView ResultLabel::keptPart(TextView text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    return text.substr(0, text.find(U' ', limit));
}

void ResultLabel::showResult(TextView text)
{
    // Most commands change one result; the others stay as they are.
    if (m_hasResult && text == m_source)
        return;
    m_hasResult = true;
    m_source = Text(text);
    m_result = toQString(text);
    // The accessible name is the whole result. Set first, so that the label
    // does not announce each text tried below; setting it announces the
    // change (an empty one is announced by setText()).
    setAccessibleName(m_result);
    const QString given = laidOutPart(text);
    m_kept = keptLength(given);
    QString shown = given.left(m_kept);
    if (m_kept < m_result.size()) {
        shown += Ellipsis;
        // The part shown keeps the direction of the whole: should it have no
        // letter that sets one, a mark after the ellipsis does.
        if (m_result.isRightToLeft() && !hasStrongLetter(shown.toStdU32String()))
            shown += QChar(0x200F);
    }
    setText(shown);
}

// A long text is cut only where the part kept already runs past the box, so
// what follows could only ever be drawn below it; otherwise (one very long
// word, say) a longer part is tried, up to the whole text.
QString ResultLabel::laidOutPart(TextView text) const
{
    for (std::size_t limit = CutCharacters; limit < text.size(); limit *= 4) {
        const TextView kept = keptPart(text, limit);
        if (kept.size() == text.size())
            break;
        if (hasStrongLetter(kept)) {
            QString part = toQString(kept);
            if (runsPastBox(*this, part))
                return part;
        }
    }
    return m_result;
}

bool ResultLabel::fitsBox(const QString &text)
{
    // A twin that is never shown, so that trying texts neither repaints nor
    // announces anything.
    if (!m_probe) {
        m_probe = std::make_unique<QLabel>();
        m_probe->setTextFormat(textFormat());
        m_probe->setWordWrap(wordWrap());
        m_probe->setTextInteractionFlags(textInteractionFlags());
    }
    m_probe->setFont(font());
    m_probe->setText(text);
    return m_probe->heightForWidth(width()) <= height();
}

// How much of `text` the label shows: all of it when all of the result fits,
// else the longest beginning that, ended by "…", fits the box, cut between
// two characters as a reader sees them.
qsizetype ResultLabel::keptLength(const QString &text)
{
    const bool cut = text.size() < m_result.size();
    // The label lays out what it shows anyway, so where all of the text may
    // fit, the label itself settles it, and a text that fits is laid out
    // only once.
    const auto fitsWhole = [&] {
        setText(text);
        return heightForWidth(width()) <= height();
    };
    LineScan scan = scanLines(*this, text, 1024);
    if (!scan.settled) {
        if (!cut && fitsWhole())
            return text.size();
        scan = scanLines(*this, text, text.size());
    } else if (!cut && scan.whole && fitsWhole()) {
        return text.size();
    }

    // The last line that fits ends in "…", shortened as far as it must be.
    QString last = text.mid(scan.lastStart, scan.lastEnd - scan.lastStart);
    while (!last.isEmpty() && (last.back() == QChar::LineSeparator || last.back() == u'\n'))
        last.chop(1);
    QString elided = QFontMetricsF(font()).elidedText(last + Ellipsis, Qt::ElideRight, contentsRect().width());
    elided.chop(1);
    if (!last.startsWith(elided))
        elided.clear();
    QString shown = text.left(scan.lastStart) + elided;
    while (!shown.isEmpty() && shown.back().isSpace())
        shown.chop(1);
    shown += Ellipsis;
    if (fitsBox(shown))
        return shown.size() - 1;

    // Should the label wrap otherwise than the estimate, the label itself
    // settles it: the longest part that fits.
    const auto ended = [&text](qsizetype n) { return text.left(n) + Ellipsis; };
    qsizetype low = 0, high = shown.size() - 1;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fitsBox(ended(mid)))
            low = mid;
        else
            high = mid - 1;
    }
    low = boundaryAtOrBefore(text.left(low + 1), low);
    while (low > 0 && text.at(low - 1).isSpace())
        --low;
    return low;
}

// The selected part of the whole result: a selection that takes in the "…"
// takes in everything that it stands for.
QString ResultLabel::selectedResult() const
{
    if (!hasSelectedText())
        return {};
    const qsizetype start = selectionStart();
    const qsizetype end = start + selectedText().size();
    if (m_kept < m_result.size() && end > m_kept)
        return m_result.mid(qMin(start, m_kept));
    return m_result.mid(start, end - start);
}

void ResultLabel::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy =
        menu.addAction(tr("&Copy"), this, [this] { QGuiApplication::clipboard()->setText(selectedResult()); });
    copy->setObjectName(QStringLiteral("copyResult"));
    copy->setEnabled(hasSelectedText());
    QAction *all = menu.addAction(tr("Select All"), this, [this] { setSelection(0, int(text().size())); });
    all->setObjectName(QStringLiteral("selectAllResult"));
    all->setEnabled(!text().isEmpty());
    menu.exec(event->globalPos());
}

} // namespace kvt
