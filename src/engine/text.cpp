/*
 * Implements the character-based helpers: cutting by position and count, replacing, case mapping
 * and conversion to QString. Each works on code points, and counts out of range are clamped rather
 * than failing.
 */
#include "engine/text.h"

#include <QChar>

namespace kvt {

Text leftText(TextView s, long long n)
{
    if (n <= 0)
        return {};
    // substr clamps a count past the end, so leftText("ab", 5) is "ab".
    return Text(s.substr(0, static_cast<std::size_t>(n)));
}

Text rightText(TextView s, long long n)
{
    if (n <= 0)
        return {};
    const auto count = static_cast<std::size_t>(n);
    if (count >= s.size())
        return Text(s);
    return Text(s.substr(s.size() - count));
}

Text midText(TextView s, long long p, long long n)
{
    if (p < 1 || n <= 0)
        return {};
    const auto start = static_cast<std::size_t>(p - 1);
    // Checked because substr throws for a start past the end; midText("Quarn", 2, 1) is "u".
    if (start >= s.size())
        return {};
    return Text(s.substr(start, static_cast<std::size_t>(n)));
}

Text midText(TextView s, long long p)
{
    if (p < 1)
        return {};
    const auto start = static_cast<std::size_t>(p - 1);
    if (start >= s.size())
        return {};
    return Text(s.substr(start));
}

Text replaceAll(TextView s, TextView find, TextView with)
{
    if (find.empty())
        return Text(s);
    Text out;
    out.reserve(s.size());
    std::size_t from = 0;
    for (;;) {
        const std::size_t hit = s.find(find, from);
        if (hit == TextView::npos)
            break;
        out.append(s.substr(from, hit - from));
        out.append(with);
        // Going on past the match keeps replaced text out of the scan: replaceAll("aaa", "aa",
        // "b") gives "ba".
        from = hit + find.size();
    }
    out.append(s.substr(from));
    return out;
}

Text upper(TextView s)
{
    Text out(s);
    // QChar maps each code point on its own, so the length stays.
    for (char32_t &c : out)
        c = QChar::toUpper(c);
    return out;
}

Text lower(TextView s)
{
    Text out(s);
    for (char32_t &c : out)
        c = QChar::toLower(c);
    return out;
}

QString toQString(TextView s)
{
    return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace kvt
