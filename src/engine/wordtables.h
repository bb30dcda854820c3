#pragma once

#include "engine/random.h"

#include <array>
#include <span>
#include <string_view>

namespace kvt {

// A fixed list of words, numbered from 1.
using WordTable = std::span<const std::u32string_view>;

extern const std::array<std::u32string_view, 6> Vowels;
extern const std::array<std::u32string_view, 20> Suffixes;
extern const std::array<std::u32string_view, 20> Prefixes;
extern const std::array<std::u32string_view, 20> TitlesBefore;
extern const std::array<std::u32string_view, 20> TitlesAfter;

// Entry k (1-based) of a table.
inline std::u32string_view entry(WordTable table, int k)
{
    return table[static_cast<std::size_t>(k - 1)];
}

// One draw from a table: its entry numbered drawIndex(size).
inline std::u32string_view draw(WordTable table, RandomSource &source)
{
    return entry(table, drawIndex(source, static_cast<int>(table.size())));
}

} // namespace kvt
