/*
 * Builds the names the console program should print by running the engine's operations directly,
 * for tests to compare with its output. engineNames seeds one MersenneSource, and engineRecords
 * hands it through every record in turn, so the order of words, copies and steps fixes each random
 * draw. namesOf then writes each record's phase5Name on a line of its own.
 */
#pragma once

#include "engine/namerecord.h"
#include "engine/random.h"
#include "report/stagereport.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// What the console program must make, told by the engine's operations
// themselves: each word entered into a fresh record COUNT times, each time
// followed by the steps, all from one source.
inline std::vector<kvt::NameRecord> engineRecords(const QStringList &words, const QStringList &steps, int count,
                                                  kvt::RandomSource &source)
{
    using namespace kvt;
    using Operation = std::function<void(NameRecord &, RandomSource &)>;
    // A step missing from this table makes value() return an empty std::function, and calling that
    // throws std::bad_function_call.
    static const QHash<QString, Operation> operations = {
        {"vowel1", [](NameRecord &r, RandomSource &s) { addVowel(r, 1, s); }},
        {"vowel2", [](NameRecord &r, RandomSource &s) { addVowel(r, 2, s); }},
        {"vowel3", [](NameRecord &r, RandomSource &s) { addVowel(r, 3, s); }},
        {"vowel4", [](NameRecord &r, RandomSource &s) { addVowel(r, 4, s); }},
        {"vowel5", [](NameRecord &r, RandomSource &s) { addVowel(r, 5, s); }},
        {"reset2", [](NameRecord &r, RandomSource &) { resetPhase2(r); }},
        {"suffix", [](NameRecord &r, RandomSource &s) { addSuffix(r, s); }},
        {"prefix", [](NameRecord &r, RandomSource &s) { addPrefix(r, s); }},
        {"title-before", [](NameRecord &r, RandomSource &s) { addTitleBefore(r, s); }},
        {"title-after", [](NameRecord &r, RandomSource &s) { addTitleAfter(r, s); }},
        {"reset5", [](NameRecord &r, RandomSource &) { resetPhase5(r); }},
    };
    std::vector<NameRecord> records;
    for (const QString &word : words) {
        for (int i = 0; i < count; ++i) {
            // Each copy starts from a fresh record, but the source goes on, so the second copy of
            // a word takes the draws that come after the first's.
            NameRecord record;
            enterName(record, word.toStdU32String());
            for (const QString &step : steps)
                operations.value(step)(record, source);
            records.push_back(record);
        }
    }
    return records;
}

// The final names, one a line, as the report's last line holds them.
inline QByteArray namesOf(const std::vector<kvt::NameRecord> &records)
{
    QByteArray bytes;
    for (const kvt::NameRecord &record : records)
        bytes += kvt::toQString(kvt::onOneLine(record.phase5Name)).toUtf8() + '\n';
    return bytes;
}

// With the defaults, engineNames({"Marble"}) gives one line: Marble after suffix and then prefix,
// seeded by kvt::ProgramSeed.
inline QByteArray engineNames(const QStringList &words, const QStringList &steps = {"suffix", "prefix"}, int count = 1,
                              std::uint32_t seed = kvt::ProgramSeed)
{
    kvt::MersenneSource source(seed);
    return namesOf(engineRecords(words, steps, count, source));
}
