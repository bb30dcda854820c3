#include "ui/linefit.h"

#include "ui/textshaping.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace kvt::linefit {

namespace {

// Where the first beginning of a long text is tried, and how much of a text
// is laid out at first. The lines up to two past the largest result box hold
// about 300 characters; each character more costs layout time on every click.
constexpr std::size_t FirstCut = 512;
constexpr qsizetype FirstWindow = 512;

// All of `text`, or the part up to the first space at or past `limit`.
TextView upToSpace(TextView text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    return text.substr(0, text.find(U' ', limit));
}

// Lays `text` out as a label wraps it and calls `line` with each line's
// start, end and bottom edge until it returns false.
template <typename LineFn> void forEachLine(const QString &text, const QFont &font, QSize box, LineFn line)
{
    QString laid = text;
    // A label breaks lines at a line feed; a bare layout does so only at the
    // line separator.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(box.width());
        l.setPosition(QPointF(0, y));
        y += l.height();
        if (!line(l.textStart(), l.textStart() + l.textLength(), y))
            break;
    }
    layout.endLayout();
}

// Whether `part`, wrapped at the box's width, runs at least two lines past
// its bottom.
bool runsPastBox(const QString &part, const QFont &font, QSize box)
{
    const qreal bottom = box.height() + 2 * QFontMetricsF(font).lineSpacing();
    bool past = false;
    forEachLine(part, font, box, [&](int, int, qreal lineBottom) {
        past = lineBottom > bottom;
        return !past;
    });
    return past;
}

// Where the lines of a text fall: the last line that fits the box, and
// whether all of the text fits.
struct LineScan
{
    qsizetype lastStart = 0;
    qsizetype lastEnd = 0;
    bool settled = false; // the lines that fit are known
    bool whole = false;   // and they hold all of the text
};

// Lays out the first `window` characters of `text`. Only the lines up to two
// past the box matter, and the lines that fit are the same in a beginning of
// the text that runs that far.
LineScan scanLines(const QString &text, const QFont &font, QSize box, qsizetype window)
{
    const bool all = window >= text.size();
    LineScan scan;
    int past = 0;
    bool first = true;
    forEachLine(all ? text : text.left(window), font, box, [&](int start, int end, qreal bottom) {
        // The first line is kept even when the box is lower than a line.
        if (bottom <= box.height() || first) {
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

LineScan settledScan(const QString &text, const QFont &font, QSize box)
{
    const LineScan scan = scanLines(text, font, box, FirstWindow);
    return scan.settled ? scan : scanLines(text, font, box, text.size());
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

// The characters in the first `units` UTF-16 units of `text`.
std::size_t characters(const QString &text, qsizetype units)
{
    std::size_t count = 0;
    for (qsizetype i = 0; i < units; ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++count;
    }
    return count;
}

// The cut, in UTF-16 units of `text`, given where its lines fall.
qsizetype cutUnits(const QString &text, const LineScan &scan, const QFont &font, QSize box, const FitTest &fits)
{
    // The last line that fits ends in "…", shortened as far as it must be.
    QString last = text.mid(scan.lastStart, scan.lastEnd - scan.lastStart);
    while (!last.isEmpty() && (last.back() == QChar::LineSeparator || last.back() == u'\n'))
        last.chop(1);
    QString elided = QFontMetricsF(font).elidedText(last + Ellipsis, Qt::ElideRight, box.width());
    elided.chop(1);
    if (!last.startsWith(elided))
        elided.clear();
    QString shown = text.left(scan.lastStart) + elided;
    while (!shown.isEmpty() && shown.back().isSpace())
        shown.chop(1);
    const qsizetype most = qMin(shown.size(), text.size() - 1);
    if (shown.size() == most && fits(shown + Ellipsis))
        return most;

    // Should the widget wrap otherwise than the layout here, its own test
    // settles it: the longest part that fits.
    qsizetype low = 0, high = most;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(text.left(mid) + Ellipsis))
            low = mid;
        else
            high = mid - 1;
    }
    low = boundaryAtOrBefore(text.left(low + 1), low);
    while (low > 0 && text.at(low - 1).isSpace())
        --low;
    return low;
}

} // namespace

Direction direction(TextView text)
{
    int isolates = 0;
    for (const char32_t c : text) {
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
            if (isolates == 0)
                return Direction::LeftToRight;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (isolates == 0)
                return Direction::RightToLeft;
            break;
        default:
            break;
        }
    }
    return Direction::Neutral;
}

std::size_t laidOutLength(TextView text, const QFont &font, QSize box)
{
    for (std::size_t limit = FirstCut; limit < text.size(); limit *= 4) {
        const TextView part = upToSpace(text, limit);
        if (part.size() == text.size())
            break;
        // Without a letter that sets the direction, the rest of the text
        // could set another, and lay the part out otherwise.
        if (direction(part) != Direction::Neutral && runsPastBox(toQString(part), font, box))
            return part.size();
    }
    return text.size();
}

std::size_t keptLength(TextView text, const QFont &font, QSize box, const FitTest &fits)
{
    const QString laid = toQString(text);
    const LineScan scan = settledScan(laid, font, box);
    if (scan.whole)
        return text.size();
    return characters(laid, cutUnits(laid, scan, font, box, fits));
}

std::size_t cutLength(TextView text, const QFont &font, QSize box, const FitTest &fits)
{
    if (text.empty())
        return 0;
    const QString laid = toQString(text);
    return characters(laid, cutUnits(laid, settledScan(laid, font, box), font, box, fits));
}

} // namespace kvt::linefit
