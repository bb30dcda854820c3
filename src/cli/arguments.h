#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvt::cli {

// The window's buttons after Enter Name, as the steps of a run name them.
enum class Step {
    Vowel1,
    Vowel2,
    Vowel3,
    Vowel4,
    Vowel5,
    Reset2,
    Suffix,
    Prefix,
    TitleBefore,
    TitleAfter,
    Reset5,
};

enum class Format {
    Names,  // each final name on a line of its own
    Report, // the six lines that Save writes
    Jsonl,  // one JSON object per name
};

// A word of the command line, with its place there (the first after the
// program's name is 1), by which a word that is not UTF-8 is named.
struct Word
{
    std::string bytes; // "-" stands for standard input
    int argument = 0;
};

struct Options
{
    std::uint64_t count = 1;
    std::vector<Step> steps{Step::Suffix, Step::Prefix};
    std::optional<std::uint32_t> seed; // the program's own seed when unset
    bool randomSeed = false;           // one from the system, told on standard error
    Format format = Format::Names;
    std::vector<Word> words; // none: standard input
    bool help = false;
    bool version = false;
};

struct ParsedArguments
{
    Options options;
    std::string mistake; // why the command line was refused; empty when it was not
};

// The arguments after the program's name, as bytes. Options may come
// anywhere before "--"; a lone "-" is a word.
ParsedArguments parseArguments(const std::vector<std::string> &arguments);

// A comma-separated list of step names; nothing for a list with an unknown
// or empty name. An empty list is no steps at all.
std::optional<std::vector<Step>> parseSteps(std::string_view list);

// The name of a step as the command line spells it.
std::string_view stepName(Step step);

// What --help prints.
std::string helpText();

} // namespace kvt::cli
