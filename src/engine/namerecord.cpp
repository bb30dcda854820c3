#include "engine/namerecord.h"

#include "engine/wordtables.h"

#include <array>
#include <utility>

namespace kvt {

namespace {

constexpr std::array<std::pair<char32_t, std::u32string_view>, 10> DigitLetters = {{
    {U'0', U"o"},
    {U'1', U"l"},
    {U'2', U"z"},
    {U'3', U"e"},
    {U'4', U"a"},
    {U'5', U"s"},
    {U'6', U""},
    {U'7', U"t"},
    {U'8', U"ate"},
    {U'9', U"g"},
}};

Text replaceDigits(TextView text)
{
    Text s(text);
    for (const auto &[digit, letters] : DigitLetters)
        s = replaceAll(s, TextView(&digit, 1), letters);
    return s;
}

Text letterFormula(TextView s)
{
    return upper(leftText(s, 1)) + lower(midText(s, 2, 1) + midText(s, 4, 1) + rightText(s, 1) + lower(leftText(s, 1)));
}

// The counts 5 - i and 4 - i are fixed for a five-character name and do not
// follow its length. At i = 5 the second count is -1, which rightText turns
// into nothing, so a text that begins with a space still gets a whole name.
Text hyphenateSpaces(Text name)
{
    for (int i = 1; i <= 5; ++i) {
        if (midText(name, i, 1) != U" ")
            continue;
        name = leftText(name, i - 1) + U"-" + rightText(name, 5 - i);
        name = leftText(name, i) + upper(midText(name, i + 1, 1)) + rightText(name, 4 - i);
    }
    return name;
}

} // namespace

Text quarnName(TextView entered)
{
    return hyphenateSpaces(letterFormula(replaceDigits(entered)));
}

Displays enterName(NameRecord &record, TextView text)
{
    record.baseString = Text(text);
    if (text.empty())
        return {};

    const Text name = quarnName(text);
    record.phase1Name = name;
    record.lblPhase2 = name;
    record.lblOriginal = record.baseString;
    record.lblQuarnName1 = U"The " + name + U" Quarn";
    record.phase2Name = name;
    record.phase5Name = name;
    return Display::Original | Display::QuarnName1 | Display::Phase2;
}

Displays addVowel(NameRecord &record, int k, RandomSource &source)
{
    const TextView drawn = draw(Vowels, source);
    const Text vowel = k == 1 ? upper(drawn) : Text(drawn);
    // The first k - 1 characters, the vowel, the last 5 - k characters.
    record.phase2Name = leftText(record.phase2Name, k - 1) + vowel + rightText(record.phase2Name, 5 - k);
    record.lblPhase2 = record.phase2Name;
    record.phase5Name = record.phase2Name;
    return Display::Phase2;
}

Displays resetPhase2(NameRecord &record)
{
    record.phase2Name = record.phase1Name;
    record.lblPhase2 = record.phase2Name;
    return Display::Phase2;
}

Displays addSuffix(NameRecord &record, RandomSource &source)
{
    const TextView suffix = draw(Suffixes, source);
    // Into the buffer the name already has: names made one after another,
    // as the console program makes them, need no new memory.
    record.phase3Name.assign(record.phase2Name).append(suffix);
    record.lblPhase3 = record.phase3Name;
    record.phase5Name = record.phase3Name;
    return Display::Phase3;
}

Displays addPrefix(NameRecord &record, RandomSource &source)
{
    const Text &base = record.lblPhase3.empty() ? record.phase2Name : record.phase3Name;
    const TextView prefix = draw(Prefixes, source);
    // The prefix, the first letter lower-cased, the rest; built in place as
    // the suffix is.
    record.phase4Name.assign(prefix)
        .append(lower(leftText(base, 1)))
        .append(TextView(base).substr(base.empty() ? 0 : 1));
    record.lblPhase4 = record.phase4Name;
    record.phase5Name = record.phase4Name;
    return Display::Phase4;
}

Displays addTitleBefore(NameRecord &record, RandomSource &source)
{
    const TextView title = draw(TitlesBefore, source);
    // In place: a long name keeps its buffer, which grows geometrically,
    // rather than being copied into a new one on every title.
    record.phase5Name.insert(0, Text(title) + U" ");
    record.lblPhase5 = record.phase5Name;
    return Display::Phase5;
}

Displays addTitleAfter(NameRecord &record, RandomSource &source)
{
    TextView separator = U" ";
    if (!record.theTitleAdded) {
        record.theTitleAdded = true;
        separator = U" the ";
    }
    const TextView title = draw(TitlesAfter, source);
    record.phase5Name.append(separator);
    record.phase5Name.append(title);
    record.lblPhase5 = record.phase5Name;
    return Display::Phase5;
}

Displays resetPhase5(NameRecord &record)
{
    record.phase5Name = record.phase4Name;
    record.theTitleAdded = false;
    record.lblPhase5 = record.phase4Name;
    return Display::Phase5;
}

Displays flush(NameRecord &record)
{
    record = NameRecord{};
    return AllDisplays;
}

} // namespace kvt
