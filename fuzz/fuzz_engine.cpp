// Runs a byte string as a sequence of user commands on one NameRecord and
// checks, after each, what must always hold of the record.
//
// Input: one byte picks the command; an entry is followed by a length byte
// and that many bytes of UTF-8 (invalid bytes become U+FFFD); a drawing
// command is followed by four bytes, the value its draw takes.

#include "engine/namerecord.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class Input
{
public:
    Input(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_pos >= m_size; }

    std::uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }

    std::uint32_t word()
    {
        std::uint32_t x = 0;
        for (int i = 0; i < 4; ++i)
            x = (x << 8) | byte();
        return x;
    }

    QByteArray bytes(std::size_t n)
    {
        n = std::min(n, m_size - m_pos);
        QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), static_cast<qsizetype>(n));
        m_pos += n;
        return out;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

class InputSource final : public kvt::RandomSource
{
public:
    explicit InputSource(Input &input) : m_input(input) {}
    std::uint32_t next() override
    {
        ++taken;
        return m_input.word();
    }
    int taken = 0;

private:
    Input &m_input;
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input input(data, size);
    InputSource source(input);
    kvt::NameRecord r;
    bool titleAdded = false; // what theTitleAdded must be
    bool suffixAdded = false;

    while (!input.atEnd()) {
        const std::uint8_t command = input.byte() % 13;
        const int drawsBefore = source.taken;
        int draws = 1;
        switch (command) {
        case 0: {
            const QByteArray utf8 = input.bytes(input.byte());
            kvt::enterName(r, QString::fromUtf8(utf8).toStdU32String());
            draws = 0;
            break;
        }
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            kvt::addVowel(r, command, source);
            break;
        case 6:
            kvt::resetPhase2(r);
            draws = 0;
            break;
        case 7:
            kvt::addSuffix(r, source);
            suffixAdded = true;
            break;
        case 8:
            kvt::addPrefix(r, source);
            break;
        case 9:
            kvt::addTitleBefore(r, source);
            break;
        case 10:
            kvt::addTitleAfter(r, source);
            titleAdded = true;
            break;
        case 11:
            kvt::resetPhase5(r);
            titleAdded = false;
            draws = 0;
            break;
        default:
            kvt::flush(r);
            check(r == kvt::NameRecord{});
            titleAdded = suffixAdded = false;
            draws = 0;
            break;
        }
        check(source.taken - drawsBefore == draws);
        check(r.lblPhase2 == r.phase2Name);
        check(r.lblPhase3 == r.phase3Name);
        check(r.lblPhase4 == r.phase4Name);
        check(r.phase2Name.size() <= 5);
        check(r.theTitleAdded == titleAdded);
        check(r.phase3Name.empty() == !suffixAdded);
    }
    return 0;
}
