#pragma once

#include "engine/random.h"
#include "engine/text.h"

#include <QFlags>

namespace kvt {

// The whole state of the window: what the user entered, the five stage
// names, the title flag, and the six texts that the result labels show.
// A display text may lag behind the name it mirrors (lblPhase5 in
// particular), so both are kept.
struct NameRecord
{
    Text baseString;
    Text phase1Name;
    Text phase2Name;
    Text phase3Name;
    Text phase4Name;
    Text phase5Name;
    bool theTitleAdded = false;

    Text lblOriginal;
    Text lblQuarnName1;
    Text lblPhase2;
    Text lblPhase3;
    Text lblPhase4;
    Text lblPhase5;

    bool operator==(const NameRecord &) const = default;
};

// The six display texts of a NameRecord, one flag each. Each operation says
// which of them it set, so that the window looks again only at those: a long
// text that was not set need not even be compared.
enum class Display {
    Original = 0x01,   // lblOriginal
    QuarnName1 = 0x02, // lblQuarnName1
    Phase2 = 0x04,     // lblPhase2
    Phase3 = 0x08,     // lblPhase3
    Phase4 = 0x10,     // lblPhase4
    Phase5 = 0x20,     // lblPhase5
};
Q_DECLARE_FLAGS(Displays, Display)
Q_DECLARE_OPERATORS_FOR_FLAGS(Displays)
constexpr Displays AllDisplays =
    Display::Original | Display::QuarnName1 | Display::Phase2 | Display::Phase3 | Display::Phase4 | Display::Phase5;

// The Phase 1 name of a text: digits replaced, five letters picked, spaces
// turned into hyphens. Exposed on its own so it can be checked directly.
Text quarnName(TextView entered);

// Each operation returns the display texts it set, whether or not a text
// came out as it was before.

// Phase 1: takes the text from the input dialog (empty when cancelled).
Displays enterName(NameRecord &record, TextView text);

// Phase 2: a random vowel at position k (1 to 5), and back to Phase 1.
Displays addVowel(NameRecord &record, int k, RandomSource &source);
Displays resetPhase2(NameRecord &record);

// Phases 3 and 4: a random suffix and a random prefix.
Displays addSuffix(NameRecord &record, RandomSource &source);
Displays addPrefix(NameRecord &record, RandomSource &source);

// Phase 5: titles before and after the running name, and back to Phase 4.
Displays addTitleBefore(NameRecord &record, RandomSource &source);
Displays addTitleAfter(NameRecord &record, RandomSource &source);
Displays resetPhase5(NameRecord &record);

// Back to the state at start-up. The random source is left alone.
Displays flush(NameRecord &record);

} // namespace kvt
