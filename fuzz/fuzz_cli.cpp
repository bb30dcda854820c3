// Runs the console program in memory on any command line and standard input:
// option and step parsing, line splitting and UTF-8 decoding. Checks that it
// ends with a status it documents, writes only UTF-8, nothing at all for a
// mistake, and that decoding and encoding undo each other.
//
// Input: the arguments, each ended by a NUL byte, then a second NUL; the rest
// is standard input, handed over in chunks of a size set by the first byte.

#include "cli/arguments.h"
#include "cli/utf8.h"
#include "fakeconsole.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> arguments;
    while (!rest.empty() && rest.front() != '\0') {
        const std::size_t end = rest.find('\0');
        arguments.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    if (!rest.empty())
        rest.remove_prefix(1);

    // Many names of one word say nothing more than a few.
    const kvt::cli::ParsedArguments parsed = kvt::cli::parseArguments(arguments);
    if (parsed.mistake.empty() && parsed.options.count > 4)
        return 0;

    for (const std::string &argument : arguments) {
        kvt::Text text;
        if (kvt::cli::decodeUtf8(argument, text)) {
            std::string again;
            kvt::cli::appendUtf8(again, text);
            check(again == argument);
            check(text.size() <= argument.size());
        }
    }

    FakeConsole console;
    console.input = QByteArray(rest.data(), static_cast<qsizetype>(rest.size()));
    console.chunk = size > 0 ? data[0] % 64 + 1 : 1;
    const int status = kvt::cli::runNames(arguments, console);
    check(status == 0 || status == 1 || status == 2);
    check((status == 2) == !parsed.mistake.empty());
    if (status == 2)
        check(console.out.isEmpty() && console.reads == 0);
    if (status == 0 && !parsed.options.randomSeed)
        check(console.err.isEmpty());
    check(console.err.isEmpty() || console.err.endsWith('\n'));
    kvt::Text out;
    check(kvt::cli::decodeUtf8(std::string_view(console.out.constData(), std::size_t(console.out.size())), out));
    return 0;
}
