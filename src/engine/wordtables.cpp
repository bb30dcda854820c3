/*
 * Defines the word tables the name engine draws from: 6 vowels, and 20 words each for suffixes,
 * prefixes, titles before and titles after a name. draw() picks an entry through drawIndex, so the
 * size of each table fixes the range of its numbers.
 */
#include "engine/wordtables.h"

namespace kvt {

const std::array<std::u32string_view, 6> Vowels = {U"a", U"e", U"i", U"o", U"u", U"y"};

// Example: x = 0x80000000 drawn for 20 entries gives (2^31 * 20) >> 32 = 10, so entry 11, "er".
const std::array<std::u32string_view, 20> Suffixes = {
    U"omat", U"omere", U"oman", U"erlon", U"uon", U"oan", U"ate",    U"ite", U"acon", U"tron",
    U"er",   U"ir",    U"re",   U"ov",    U"ini", U"alo", U"pteryx", U"ura", U"yte",  U"ax",
};

// The fifth entry is written as two literals, which join into one.
const std::array<std::u32string_view, 20> Prefixes = {
    U"Ultra",
    U"Mega",
    U"Hyper",
    U"Mecha",
    U"\u00DC"
    U"ber",
    U"Bio",
    U"Exo",
    U"Zharo",
    U"Zhao",
    U"Xeno",
    U"Proto",
    U"Tri",
    U"Di",
    U"Mono",
    U"Tetra",
    U"Kilo",
    U"Terra",
    U"Nova",
    U"Mael",
    U"Strata",
};

const std::array<std::u32string_view, 20> TitlesBefore = {
    U"Grand",   U"High",       U"Lord",       U"Commander", U"Emperor",  U"Captain",   U"King",
    U"General", U"Admiral",    U"Lieutenant", U"Corporal",  U"Master",   U"Mercenary", U"Chief",
    U"Priest",  U"Inquisitor", U"Vizier",     U"Smeghead",  U"Imperial", U"Sentinel",
};

const std::array<std::u32string_view, 20> TitlesAfter = {
    U"Fourth",      U"Avenger",     U"Destroyer",  U"Dragonslayer",
    U"Betrayer",    U"Alpha",       U"Omega",      U"Twelfth",
    U"Annihilator", U"Great",       U"White",      U"Black",
    U"Sorceror",    U"Barbarian",   U"Jester",     U"l33t r0X0r d00D. w00t",
    U"Thief",       U"Blademaster", U"Vanquisher", U"Daemonspawn",
};

} // namespace kvt
