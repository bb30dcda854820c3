#pragma once

#include "engine/random.h"
#include "engine/text.h"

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

// The Phase 1 name of a text: digits replaced, five letters picked, spaces
// turned into hyphens. Exposed on its own so it can be checked directly.
Text quarnName(TextView entered);

// Phase 1: takes the text from the input dialog (empty when cancelled).
void enterName(NameRecord &record, TextView text);

// Phase 2: a random vowel at position k (1 to 5), and back to Phase 1.
void addVowel(NameRecord &record, int k, RandomSource &source);
void resetPhase2(NameRecord &record);

// Phases 3 and 4: a random suffix and a random prefix.
void addSuffix(NameRecord &record, RandomSource &source);
void addPrefix(NameRecord &record, RandomSource &source);

// Phase 5: titles before and after the running name, and back to Phase 4.
void addTitleBefore(NameRecord &record, RandomSource &source);
void addTitleAfter(NameRecord &record, RandomSource &source);
void resetPhase5(NameRecord &record);

// Back to the state at start-up. The random source is left alone.
void flush(NameRecord &record);

} // namespace kvt
