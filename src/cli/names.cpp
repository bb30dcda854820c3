/*
 * Turns words, taken from the arguments or from lines of standard input, into names by replaying
 * the chosen engine steps on each one. runNames parses the command line, answers help and version,
 * settles the seed and hands the rest to a NamesRun. NamesRun::run takes the words in order.
 * readStandardInput cuts the input into lines for makeNames, which makes count names per word and
 * gathers their text for flushOutput. One random source serves the whole run, so each name depends
 * on the seed and on every word before it.
 */
#include "cli/names.h"

#include "cli/arguments.h"
#include "cli/formats.h"
#include "cli/utf8.h"
#include "engine/namerecord.h"
#include "engine/random.h"
#include "kvtconfig.h"

#include <QRandomGenerator>

#include <array>

namespace kvt::cli {

namespace {

constexpr std::string_view Program = KVT_CLI_NAME;

// Output is written once this much has gathered, and whenever the input
// has to be waited for.
constexpr std::size_t OutputChunk = 64 * 1024;
constexpr std::size_t InputChunk = 64 * 1024;

// Runs the engine operation for one step; the Displays it returns are not needed here. A vowel
// step becomes the position k, so Vowel3 gives 3 - 1 + 1 = 3, provided Vowel1 to Vowel5 are
// consecutive in Step.
void applyStep(NameRecord &record, Step step, RandomSource &source)
{
    switch (step) {
    case Step::Vowel1:
    case Step::Vowel2:
    case Step::Vowel3:
    case Step::Vowel4:
    case Step::Vowel5:
        addVowel(record, static_cast<int>(step) - static_cast<int>(Step::Vowel1) + 1, source);
        break;
    case Step::Reset2:
        resetPhase2(record);
        break;
    case Step::Suffix:
        addSuffix(record, source);
        break;
    case Step::Prefix:
        addPrefix(record, source);
        break;
    case Step::TitleBefore:
        addTitleBefore(record, source);
        break;
    case Step::TitleAfter:
        addTitleAfter(record, source);
        break;
    case Step::Reset5:
        resetPhase5(record);
        break;
    }
}

class NamesRun
{
public:
    NamesRun(const Options &options, Console &console, std::uint32_t seed)
        : m_options(options), m_console(console), m_source(seed)
    {
        // Twice the flush threshold: the buffer is flushed once it reaches OutputChunk, so only a
        // record longer than a whole chunk makes it grow.
        m_out.reserve(OutputChunk * 2);
    }

    int run();

private:
    // False once output has failed: nothing more is made.
    bool makeNames(std::string_view bytes, std::string_view where, std::uint64_t number);
    bool readStandardInput();
    bool flushOutput();
    void tell(std::string_view text) { m_console.writeError(std::string(Program) + ": " + std::string(text) + "\n"); }

    const Options &m_options;
    Console &m_console;
    MersenneSource m_source;
    NameRecord m_record;
    Text m_word;
    std::string m_out;
    // True only until the first record of the whole run, across all words and lines, not once per
    // word.
    bool m_first = true;
    bool m_inputRead = false;
    int m_status = 0;
};

int NamesRun::run()
{
    // readStandardInput returns false only when output failed; a read error just sets m_status and
    // the run goes on.
    if (m_options.words.empty() && !readStandardInput())
        return 1;
    for (const Word &word : m_options.words) {
        const bool going = word.bytes == "-" ? readStandardInput()
                                             : makeNames(word.bytes, "argument", static_cast<unsigned>(word.argument));
        if (!going)
            return 1;
    }
    // A failed last write gives 1 even when every word went through.
    return flushOutput() ? m_status : 1;
}

bool NamesRun::makeNames(std::string_view bytes, std::string_view where, std::uint64_t number)
{
    if (bytes.empty())
        return true;
    if (!decodeUtf8(bytes, m_word)) {
        // The word is reported and skipped: the status becomes 1, but the next word still gets its
        // names.
        tell(std::string(where) + " " + std::to_string(number) + " is not UTF-8; skipped");
        m_status = 1;
        return true;
    }
    // Each name starts from a record as it is after Flush and Enter Name,
    // which draws nothing: made once, and copied for each name.
    NameRecord entered;
    enterName(entered, m_word);
    // A count of 0 makes nothing; the names of one word differ only by their draws.
    for (std::uint64_t i = 0; i < m_options.count; ++i) {
        m_record = entered;
        for (const Step step : m_options.steps)
            applyStep(m_record, step, m_source);
        appendRecord(m_out, m_options.format, m_record, m_first);
        m_first = false;
        // Written as soon as a chunk is full, so a large count never gathers its whole output in
        // memory.
        if (m_out.size() >= OutputChunk && !flushOutput())
            return false;
    }
    return true;
}

bool NamesRun::readStandardInput()
{
    // Standard input is read once, however often "-" is named.
    if (m_inputRead)
        return true;
    m_inputRead = true;
    std::array<char, InputChunk> chunk;
    std::string pending;     // input not yet ended by a line end
    std::size_t scanned = 0; // bytes of `pending` known to hold no LF
    std::uint64_t line = 0;
    bool atStart = true;
    // Numbers the lines from 1, blank ones included, for messages. The three-byte mark is dropped
    // only at the very start of the input, and one trailing CR is dropped from each line, so CR LF
    // line ends give the same names as LF.
    const auto takeLine = [&](std::string_view text) {
        ++line;
        if (atStart) {
            atStart = false;
            if (text.starts_with("\xEF\xBB\xBF"))
                text.remove_prefix(3);
        }
        if (text.ends_with('\r'))
            text.remove_suffix(1);
        return makeNames(text, "standard input, line", line);
    };
    while (true) {
        if (!flushOutput())
            return false;
        std::string reason;
        const std::ptrdiff_t n = m_console.read(chunk.data(), chunk.size(), reason);
        // A read error ends the input as its end would; the unfinished last line is still used
        // below.
        if (n < 0) {
            tell("standard input: " + reason);
            m_status = 1;
            break;
        }
        if (n == 0)
            break;
        pending.append(chunk.data(), static_cast<std::size_t>(n));
        std::size_t from = 0;
        // The search starts at `scanned`, so no byte is searched twice. With "ab" pending (scanned
        // 2) and "c\nd" read, the LF is found at 3, "abc" is taken, and from and scanned become 4.
        for (std::size_t end; (end = pending.find('\n', scanned)) != std::string::npos; scanned = from = end + 1) {
            if (!takeLine(std::string_view(pending).substr(from, end - from)))
                return false;
        }
        pending.erase(0, from);
        scanned = pending.size();
    }
    if (!pending.empty())
        return takeLine(pending);
    return true;
}

bool NamesRun::flushOutput()
{
    if (m_out.empty())
        return true;
    const OutputResult result = m_console.write(m_out);
    m_out.clear();
    switch (result.kind) {
    case OutputResult::Written:
        return true;
    case OutputResult::Closed:
        // A closed output ends the run without a message; run() then returns 1.
        return false;
    case OutputResult::Failed:
        tell("standard output: " + result.reason);
        return false;
    }
    return false;
}

} // namespace

int runNames(const std::vector<std::string> &arguments, Console &console)
{
    const ParsedArguments parsed = parseArguments(arguments);
    if (!parsed.mistake.empty()) {
        console.writeError(std::string(Program) + ": " + parsed.mistake + "\nTry '" + std::string(Program) +
                           " --help' for more information.\n");
        return 2;
    }
    const Options &options = parsed.options;
    if (options.help || options.version) {
        const std::string text = options.help ? helpText() : std::string(KVT_CLI_NAME " " KVT_VERSION "\n");
        const OutputResult result = console.write(text);
        if (result.kind == OutputResult::Failed)
            console.writeError(std::string(Program) + ": standard output: " + result.reason + "\n");
        // A closed output gives 1 without a message; only Failed is reported.
        return result.kind == OutputResult::Written ? 0 : 1;
    }
    // With no seed given, every run starts from ProgramSeed and so repeats exactly.
    std::uint32_t seed = options.seed.value_or(ProgramSeed);
    if (options.randomSeed) {
        seed = QRandomGenerator::system()->generate();
        // So that the run can be made again.
        console.writeError(std::string(Program) + ": seed " + std::to_string(seed) + "\n");
    }
    NamesRun run(options, console, seed);
    return run.run();
}

} // namespace kvt::cli
