#pragma once

#include <cstdint>
#include <random>

namespace kvt {

// Where the draws come from. The program has exactly one; tests hand the
// operations a source that yields chosen values.
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    // The next 32-bit value x; it stands for r = x / 2^32, so 0 <= r < 1.
    virtual std::uint32_t next() = 0;
};

// The program's source: a Mersenne Twister in its default state, never
// seeded, so every start yields the same sequence on every platform.
class MersenneSource final : public RandomSource
{
public:
    std::uint32_t next() override { return static_cast<std::uint32_t>(m_engine()); }

private:
    std::mt19937 m_engine;
};

// A table number from 1 to n for one draw: the integer part of r * n, plus 1,
// computed in integers so that no rounding can ever give n + 1.
inline int drawIndex(std::uint32_t x, int n)
{
    return 1 + static_cast<int>((static_cast<std::uint64_t>(x) * static_cast<std::uint64_t>(n)) >> 32);
}

inline int drawIndex(RandomSource &source, int n)
{
    return drawIndex(source.next(), n);
}

} // namespace kvt
