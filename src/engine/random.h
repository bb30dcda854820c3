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

// The seed of the program's source, the same at every start. Its default
// seed (5489) gives one entry of a 20-word table for the 16th to the 20th
// draw, so every user met "Daemonspawn" five times running. This is the
// smallest seed from 0 up whose first 200 values, mapped by drawIndex(), give
// no entry of 20 three times in a row and no entry of 6 four times in a row.
inline constexpr std::uint32_t ProgramSeed = 4;

// The program's source: a Mersenne Twister from ProgramSeed, never reseeded,
// so every start yields the same sequence on every platform.
class MersenneSource final : public RandomSource
{
public:
    MersenneSource() = default;
    // A source from another seed, for a console run that names one.
    explicit MersenneSource(std::uint32_t seed) : m_engine(seed) {}

    std::uint32_t next() override { return static_cast<std::uint32_t>(m_engine()); }

private:
    std::mt19937 m_engine{ProgramSeed};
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
