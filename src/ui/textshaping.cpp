/*
 * Splits a text into the box's own wording and the user's parts between the outermost isolation
 * marks, and rebuilds it for display. pieces() is the one parser, and withoutMarks,
 * longestUsersPart and shaped walk its output. shaped() shortens each user's part in the middle
 * and, when asked, puts zero width spaces between the graphemes of those parts and of long words
 * so that lines may wrap there.
 */
#include "ui/textshaping.h"

#include "engine/text.h"

#include <QTextBoundaryFinder>

namespace kvt::textshaping {

namespace {

// A break character is added only where needed: the font that draws it may
// make its line a little taller.
constexpr QChar BreakHere(0x200B); // zero width space

// Longer than a line of the narrowest box may be.
constexpr qsizetype LongWord = 24;

} // namespace

QList<Piece> pieces(const QString &text)
{
    QList<Piece> out;
    QString current;
    int depth = 0;
    for (const QChar c : text) {
        // The test counts every opening mark, but only one at depth 0 starts a part; nested marks,
        // and closing marks met at depth 0, stay in the text.
        if (c == FirstStrongIsolate && depth++ == 0) {
            if (!current.isEmpty())
                out.append({current, false});
            current.clear();
        } else if (c == PopDirectionalIsolate && depth > 0 && --depth == 0) {
            // Two marks with nothing between them still give an empty user's part.
            out.append({current, true});
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        out.append({current, depth > 0});
    return out;
}

QString withoutMarks(const QString &text)
{
    QString out;
    for (const Piece &piece : pieces(text))
        out += piece.text;
    return out;
}

qsizetype longestUsersPart(const QString &text)
{
    qsizetype longest = 0;
    for (const Piece &piece : pieces(text)) {
        if (piece.usersOwn)
            longest = qMax(longest, piece.text.size());
    }
    return longest;
}

QString breakableAnywhere(const QString &name)
{
    QString out;
    out.reserve(name.size() * 2);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype from = 0;
    // Stopping before the boundary at the end leaves no break after the last grapheme: "ab"
    // becomes a, break, b.
    while (graphemes.toNextBoundary() != -1 && graphemes.position() < name.size()) {
        out += QStringView(name).mid(from, graphemes.position() - from);
        out += BreakHere;
        from = graphemes.position();
    }
    out += QStringView(name).mid(from);
    return out;
}

QString withLongWordsBreakable(const QString &text)
{
    QString out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace())
            continue;
        const QString word = text.mid(start, i - start);
        out += word.size() > LongWord ? breakableAnywhere(word) : word;
        if (i < text.size())
            out += text[i];
        start = i + 1;
    }
    return out;
}

QString shortenedInTheMiddle(const QString &name, qsizetype keep)
{
    if (keep < 0 || name.size() <= keep)
        return name;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    // The head takes keep/2 units and the tail (keep-1)/2, and the ellipsis the one left: keep 9
    // on 20 letters gives 4 + 1 + 4. Both cuts move outward onto a grapheme boundary, so no
    // character is split and the result may come out shorter.
    graphemes.setPosition(keep / 2);
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    const qsizetype head = graphemes.position();
    graphemes.setPosition(name.size() - (keep - 1) / 2);
    if (!graphemes.isAtBoundary())
        graphemes.toNextBoundary();
    return name.left(head) + Ellipsis + name.mid(graphemes.position());
}

QString shaped(const QString &text, qsizetype keep, bool breakAnywhere)
{
    QString out;
    for (const Piece &piece : pieces(text)) {
        if (piece.usersOwn) {
            const QString name = shortenedInTheMiddle(piece.text, keep);
            // The marks go back around each part, so a part left unclosed in the input comes out
            // closed.
            out += FirstStrongIsolate + (breakAnywhere ? breakableAnywhere(name) : name) + PopDirectionalIsolate;
        } else {
            out += breakAnywhere ? withLongWordsBreakable(piece.text) : piece.text;
        }
    }
    return out;
}

} // namespace kvt::textshaping
