/*
 * Turns the program's arguments into Options, or into the first mistake found. parseArguments
 * walks the arguments once, sorting each into a word, the "--" marker, a long option or a run of
 * short options. Options are looked up in OptionNames, and their values go to takeValue, which
 * parses counts, seeds, step lists and formats into the Options it is given. StepNames and
 * FormatNames supply the names that parseSteps, stepName and the mistake messages use. The first
 * mistake ends the parse, and the options gathered up to that point are returned with the mistake
 * set.
 */
#include "cli/arguments.h"

#include "kvtconfig.h"

#include <array>
#include <limits>
#include <utility>

namespace kvt::cli {

namespace {

// The order here is the order in which a mistake message lists the steps. stepName searches this
// table, so a Step with no entry gets an empty name.
constexpr std::array<std::pair<std::string_view, Step>, 11> StepNames = {{
    {"vowel1", Step::Vowel1},
    {"vowel2", Step::Vowel2},
    {"vowel3", Step::Vowel3},
    {"vowel4", Step::Vowel4},
    {"vowel5", Step::Vowel5},
    {"reset2", Step::Reset2},
    {"suffix", Step::Suffix},
    {"prefix", Step::Prefix},
    {"title-before", Step::TitleBefore},
    {"title-after", Step::TitleAfter},
    {"reset5", Step::Reset5},
}};

constexpr std::array<std::pair<std::string_view, Format>, 3> FormatNames = {{
    {"names", Format::Names},
    {"report", Format::Report},
    {"jsonl", Format::Jsonl},
}};

// An exact, case-sensitive match. An empty name matches nothing, which is how an empty item in a
// comma list is refused.
std::optional<Step> stepNamed(std::string_view name)
{
    for (const auto &[stepName, step] : StepNames) {
        if (name == stepName)
            return step;
    }
    return std::nullopt;
}

// Digits only: no sign, no space, no base prefix.
std::optional<std::uint64_t> parseNumber(std::string_view text, std::uint64_t largest)
{
    // An empty value is refused rather than read as 0.
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying, so value * 10 + digit never exceeds `largest`. With largest
        // 4294967295 and value 429496729, digit 5 gives (4294967295 - 5) / 10 = 429496729, so it
        // is accepted; digit 6 gives 429496728, so it is refused. Leading zeros are accepted:
        // "007" is 7.
        if (value > (largest - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

enum class OptionId { Help, Version, Count, Steps, Seed, Format };

struct OptionName
{
    // parseArguments skips entries with 0 here when matching letters, so no letter of an argument
    // selects --seed.
    char shortName; // 0 for none
    std::string_view longName;
    OptionId id;
    bool takesValue;
};

constexpr std::array<OptionName, 6> OptionNames = {{
    {'h', "help", OptionId::Help, false},
    {'v', "version", OptionId::Version, false},
    {'n', "count", OptionId::Count, true},
    {'s', "steps", OptionId::Steps, true},
    {0, "seed", OptionId::Seed, true},
    {'f', "format", OptionId::Format, true},
}};

// The text is put between single quotes as it is, with nothing escaped.
std::string quoted(std::string_view text)
{
    std::string q;
    q.reserve(text.size() + 2);
    q += '\'';
    q.append(text);
    q += '\'';
    return q;
}

// The value of one option taken into `options`; the mistake, if any.
std::string takeValue(Options &options, OptionId id, std::string_view value)
{
    switch (id) {
    case OptionId::Count:
        // Any value up to the uint64 maximum is accepted, 0 included.
        if (const auto count = parseNumber(value, std::numeric_limits<std::uint64_t>::max()))
            options.count = *count;
        else
            return "the count must be a whole number from 0 to " +
                   std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", not " + quoted(value);
        break;
    case OptionId::Steps:
        if (auto steps = parseSteps(value)) {
            // The list replaces the default steps wholly, so an empty value leaves no steps at
            // all.
            options.steps = std::move(*steps);
        } else {
            std::string names;
            for (const auto &[name, step] : StepNames)
                names += (names.empty() ? "" : ", ") + std::string(name);
            // Names the first step that is wrong, not the whole list.
            std::string_view bad = value;
            // This walks the same items, in the same order, as parseSteps did, so it stops at the
            // item that made parseSteps fail. For "suffix,,prefix" that item is the empty one,
            // shown as ''.
            for (std::string_view rest = value;;) {
                const std::size_t comma = rest.find(',');
                if (!stepNamed(rest.substr(0, comma))) {
                    bad = rest.substr(0, comma);
                    break;
                }
                if (comma == std::string_view::npos)
                    break;
                rest.remove_prefix(comma + 1);
            }
            return "unknown step " + quoted(bad) + " (the steps are " + names + ")";
        }
        break;
    case OptionId::Seed:
        // "random" drops any numeric seed given earlier, and a later numeric seed clears
        // randomSeed, so the last --seed wins.
        if (value == "random") {
            options.randomSeed = true;
            options.seed.reset();
        } else if (const auto seed = parseNumber(value, std::numeric_limits<std::uint32_t>::max())) {
            options.randomSeed = false;
            // The cast cannot lose bits, because parseNumber was bounded by the uint32 maximum.
            options.seed = static_cast<std::uint32_t>(*seed);
        } else {
            return "the seed must be a whole number from 0 to 4294967295 or 'random', not " + quoted(value);
        }
        break;
    case OptionId::Format: {
        bool known = false;
        for (const auto &[name, format] : FormatNames) {
            if (value == name) {
                options.format = format;
                known = true;
            }
        }
        if (!known)
            return "unknown format " + quoted(value) + " (the formats are names, report and jsonl)";
        break;
    }
    // Help and Version take no value, so parseArguments never passes them here. They are listed so
    // that the switch covers every id.
    case OptionId::Help:
    case OptionId::Version:
        break;
    }
    return {};
}

// Only the two value-less options are flags. Any other id is ignored.
void setFlag(Options &options, OptionId id)
{
    if (id == OptionId::Help)
        options.help = true;
    else if (id == OptionId::Version)
        options.version = true;
}

} // namespace

// An empty list gives an empty vector, not nullopt. A trailing comma leaves an empty last name, so
// "suffix," is refused.
std::optional<std::vector<Step>> parseSteps(std::string_view list)
{
    std::vector<Step> steps;
    if (list.empty())
        return steps;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::optional<Step> step = stepNamed(list.substr(0, comma));
        if (!step)
            return std::nullopt;
        steps.push_back(*step);
        if (comma == std::string_view::npos)
            return steps;
        list.remove_prefix(comma + 1);
    }
}

std::string_view stepName(Step step)
{
    for (const auto &[name, s] : StepNames) {
        if (s == step)
            return name;
    }
    return {};
}

ParsedArguments parseArguments(const std::vector<std::string> &arguments)
{
    ParsedArguments parsed;
    Options &options = parsed.options;
    // Returns a copy of the options parsed so far, now carrying the mistake.
    const auto refuse = [&parsed](std::string why) {
        parsed.mistake = std::move(why);
        return parsed;
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Counted from 1, matching Word::argument.
        const int place = static_cast<int>(i) + 1;
        // After "--", every argument is a word. A lone "-" is a word for standard input. Options
        // and words may otherwise come in any order.
        if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
            options.words.push_back({std::string(argument), place});
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument.starts_with("--")) {
            const std::size_t equals = argument.find('=');
            // The name is the text between "--" and '='. For "--count=3", equals is 7 and the name
            // is substr(2, 5), "count". Without '=', the name is everything after "--". For
            // "--=x", the name is empty and the option is unknown.
            const std::string_view name = argument.substr(2, equals == std::string_view::npos ? equals : equals - 2);
            const OptionName *option = nullptr;
            for (const OptionName &o : OptionNames) {
                if (o.longName == name)
                    option = &o;
            }
            if (!option)
                return refuse("unknown option " + quoted(argument.substr(0, equals)));
            if (!option->takesValue) {
                if (equals != std::string_view::npos)
                    return refuse("the option '--" + std::string(name) + "' takes no value");
                setFlag(options, option->id);
                continue;
            }
            std::string_view value;
            // "--count=" gives an empty value, which takeValue then refuses.
            if (equals != std::string_view::npos)
                value = argument.substr(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return refuse("the option '--" + std::string(name) + "' needs a value");
            if (std::string why = takeValue(options, option->id, value); !why.empty())
                return refuse(std::move(why));
            continue;
        }
        // Short options, which may be joined ("-hv"); one that takes a value
        // takes the rest of the argument ("-n3") or the next argument.
        for (std::size_t k = 1; k < argument.size(); ++k) {
            const char letter = argument[k];
            const OptionName *option = nullptr;
            for (const OptionName &o : OptionNames) {
                // The non-zero guard keeps a NUL byte in an argument from matching --seed's
                // missing short name.
                if (o.shortName != 0 && o.shortName == letter)
                    option = &o;
            }
            if (!option)
                return refuse("unknown option " + quoted(std::string("-") + letter));
            if (!option->takesValue) {
                setFlag(options, option->id);
                continue;
            }
            std::string_view value;
            // With "-hn3", h sets help and n takes "3". With "-sn", s takes "n" as its step list,
            // which is then refused.
            if (k + 1 < argument.size())
                value = argument.substr(k + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return refuse(std::string("the option '-") + letter + "' needs a value");
            if (std::string why = takeValue(options, option->id, value); !why.empty())
                return refuse(std::move(why));
            // The value used up the rest of the argument, or the next argument, so no letters are
            // left to scan.
            break;
        }
    }
    // Reached only when every argument was accepted, so the mistake is still empty.
    return parsed;
}

std::string helpText()
{
    // The option and step lists are written out by hand and must be kept in step with OptionNames
    // and StepNames.
    return "Usage: " KVT_CLI_NAME " [options] [--] [word...]\n" KVT_TITLE " from a console. " KVT_DESCRIPTION ":\n"
           "each word is entered as Enter Name takes it, then the steps are clicked\n"
           "in order, with the window's own random source.\n"
           "\n"
           "Options:\n"
           "  -h, --help             Shows this help and exits.\n"
           "  -v, --version          Shows the version and exits.\n"
           "  -n, --count <count>    Names made from each word (default 1).\n"
           "  -s, --steps <steps>    The buttons clicked after Enter Name, in order,\n"
           "                         separated by commas: vowel1, vowel2, vowel3, vowel4,\n"
           "                         vowel5, reset2, suffix, prefix, title-before,\n"
           "                         title-after, reset5 (default suffix,prefix).\n"
           "  --seed <seed>          Seeds the random source with a number from 0 to\n"
           "                         4294967295, or with 'random' from the system, told on\n"
           "                         standard error (default: the window's own seed).\n"
           "  -f, --format <format>  names (each final name), report (the six lines that\n"
           "                         Save writes) or jsonl (one JSON object per name).\n"
           "\n"
           "Arguments:\n"
           "  word                   A word or name to start from. With none, or for -,\n"
           "                         words are read from standard input, one per line.\n";
}

} // namespace kvt::cli
