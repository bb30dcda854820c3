// The Save command without its notice: the report made from the record, its
// bytes and the atomic write into a folder, for a typical record and for one
// whose final name is about 1 MB long.
//
// Prints rows of the benchmark table.

#include "engine/namerecord.h"
#include "engine/wordtables.h"
#include "report/stagereport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kvt;

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double timeSaves(const NameRecord &record, const QString &folder, int runs)
{
    std::vector<double> samples;
    bool failed = false;
    SaveDialogs dialogs;
    dialogs.askToReplace = [](const QString &) { return true; };
    dialogs.showMessage = [&](const QString &text) {
        // The notice comes first; only a failure report would come second.
        if (!text.contains(QLatin1String("will now be output")))
            failed = true;
    };
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        saveStageReport(record, dialogs, folder);
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (failed) {
        std::fprintf(stderr, "bench_save: a save failed\n");
        std::exit(1);
    }
    return median(samples);
}

} // namespace

int main()
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;

    NameRecord record;
    MersenneSource source;
    enterName(record, U"Marble");
    addVowel(record, 3, source);
    addSuffix(record, source);
    addPrefix(record, source);
    addTitleBefore(record, source);
    addTitleAfter(record, source);
    const double typical = timeSaves(record, folder.path(), 51);

    // 100,000 titles after the name, drawn as the program draws them. They are
    // appended here directly: a hundred thousand clicks would only copy the
    // growing display text over and over.
    record.phase5Name += U" the";
    for (int i = 0; i < 100000; ++i) {
        record.phase5Name += U' ';
        record.phase5Name += draw(TitlesAfter, source);
    }
    record.lblPhase5 = record.phase5Name;
    const double large = timeSaves(record, folder.path(), 21);
    const qint64 bytes = QFileInfo(folder.filePath(QStringLiteral("Marble.txt"))).size();

    std::printf("| Save: typical report | %.3f ms | - | - | (no goal) | - |\n", typical);
    std::printf("| Save: report with a 1 MB line (%lld bytes) | %.3f ms | - | - | (no goal) | - |\n",
                static_cast<long long>(bytes), large);
    return 0;
}
