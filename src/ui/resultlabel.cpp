#include "ui/resultlabel.h"

#include <QClipboard>
#include <QContextMenuEvent>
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

TextView ResultLabel::keptPart(TextView text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    return text.substr(0, text.find(U' ', limit));
}

void ResultLabel::showResult(TextView text)
{
    m_result = toQString(text);
    // The accessible name is the whole result. Set first, so that the label
    // does not announce each text tried below; setting it announces the
    // change (an empty one is announced by setText()).
    setAccessibleName(m_result);
    setText(wholeLines(laidOutPart(text)));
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
    setText(text);
    return heightForWidth(width()) <= height();
}

// The longest beginning of `text` that, ended by "…", fits the box, cut
// between two characters as a reader sees them; or `text` when all of it
// (and no more) fits.
QString ResultLabel::wholeLines(const QString &text)
{
    const bool cut = text.size() < m_result.size();
    if (!cut && fitsBox(text))
        return text;

    // A layout of its own finds roughly where the box ends: the text that
    // fits lies before the end of the line after the last one inside it.
    int high = int(text.size());
    int linesPast = 0;
    forEachLine(*this, text, [&](int, int end, qreal bottom) {
        if (bottom > contentsRect().height() && ++linesPast == 2) {
            high = end;
            return false;
        }
        return true;
    });

    // Then the label itself settles it: the longest part that fits.
    const auto shown = [&text](int n) { return text.left(n) + Ellipsis; };
    int low = 0;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (fitsBox(shown(mid)))
            low = mid;
        else
            high = mid - 1;
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(low);
    if (!graphemes.isAtBoundary())
        low = int(graphemes.toPreviousBoundary());
    while (low > 0 && text.at(low - 1).isSpace())
        --low;
    return shown(low);
}

// The selected part of the whole result: a selection that takes in the "…"
// takes in everything that it stands for.
QString ResultLabel::selectedResult() const
{
    if (!hasSelectedText())
        return {};
    const qsizetype start = selectionStart();
    const qsizetype end = start + selectedText().size();
    const QString shown = text();
    if (shown != m_result && end == shown.size())
        return m_result.mid(start);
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
