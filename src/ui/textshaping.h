#pragma once

#include <QChar>
#include <QList>
#include <QString>

namespace kvt {

// What stands for the part of a text that is not shown.
inline constexpr QChar Ellipsis{0x2026};

// How a box shapes its text to fit, apart from any widget. The user's parts
// of a text are those between the isolation marks U+2068 and U+2069 (the
// outermost, where they nest); the rest is the box's own wording.
namespace textshaping {

struct Piece
{
    QString text; // without the marks around it
    bool usersOwn = false;

    bool operator==(const Piece &) const = default;
};

// The text in pieces: the user's parts and the words around them, in order.
// An unclosed user's part runs to the end.
QList<Piece> pieces(const QString &text);

// The text without the marks around the user's parts, as it is copied.
QString withoutMarks(const QString &text);

// The length of the longest user's part, 0 when there is none.
qsizetype longestUsersPart(const QString &text);

// `name` with a break allowed between each two characters as a reader sees
// them, for a name longer than a line.
QString breakableAnywhere(const QString &name);

// `text` with its words longer than a line may be (an address, say)
// breakable anywhere.
QString withLongWordsBreakable(const QString &text);

// `name` with its middle replaced by "…" so that it keeps at most `keep`
// characters (all of it when `keep` is negative), cut between characters
// as a reader sees them.
QString shortenedInTheMiddle(const QString &name, qsizetype keep);

// The text as a box shows it: its user's parts shortened in the middle to at
// most `keep` characters (not at all when negative), and, when
// `breakAnywhere`, those parts and any long word breakable anywhere.
QString shaped(const QString &text, qsizetype keep, bool breakAnywhere);

} // namespace textshaping
} // namespace kvt
