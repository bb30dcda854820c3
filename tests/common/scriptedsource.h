#pragma once

#include "engine/random.h"
#include "engine/text.h"
#include "engine/wordtables.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>

// A random source that yields the values a test chooses, and counts how many
// were taken, so a test can tell exactly how many draws an operation made.
class ScriptedSource final : public kvt::RandomSource
{
public:
    ScriptedSource() = default;
    ScriptedSource(std::initializer_list<std::uint32_t> values) : m_values(values) {}

    std::uint32_t next() override
    {
        ++m_taken;
        if (m_values.empty()) {
            m_underrun = true;
            return 0;
        }
        const std::uint32_t x = m_values.front();
        m_values.pop_front();
        return x;
    }

    void push(std::uint32_t x) { m_values.push_back(x); }

    // Queues the value that draws entry k of an n-entry table.
    void pushIndex(int k, int n) { push(valueFor(k, n)); }

    // Queues the value that draws `word` from `table`.
    void pushWord(kvt::WordTable table, std::u32string_view word)
    {
        const auto it = std::find(table.begin(), table.end(), word);
        if (it == table.end())
            throw std::invalid_argument("word not in table");
        pushIndex(static_cast<int>(it - table.begin()) + 1, static_cast<int>(table.size()));
    }

    // The smallest x with drawIndex(x, n) == k.
    static std::uint32_t valueFor(int k, int n)
    {
        const std::uint64_t scaled = (static_cast<std::uint64_t>(k - 1) << 32) + static_cast<std::uint64_t>(n) - 1;
        return static_cast<std::uint32_t>(scaled / static_cast<std::uint64_t>(n));
    }

    int taken() const { return m_taken; }
    int remaining() const { return static_cast<int>(m_values.size()); }
    bool underrun() const { return m_underrun; }

private:
    std::deque<std::uint32_t> m_values;
    int m_taken = 0;
    bool m_underrun = false;
};

inline std::u32string u32(const QString &s)
{
    return s.toStdU32String();
}

inline QString qs(std::u32string_view s)
{
    return kvt::toQString(s);
}
