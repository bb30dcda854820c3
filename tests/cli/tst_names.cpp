// The console program run in process, with its standard streams in memory:
// what it makes, against the engine's own operations; how it reads words,
// refuses mistakes and stops when its output fails.

#include "cli/arguments.h"
#include "enginemodel.h"
#include "fakeconsole.h"
#include "kvtconfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace kvt;

namespace {

// Kept as bytes so it can be joined straight onto the raw standard error bytes that the tests
// compare against.
const QByteArray Program = KVT_CLI_NAME;

// Builds the complete standard error text of a usage mistake: program name, the reason, then a
// line pointing to --help. For example, mistake("unknown option '-x'") gives "<name>: unknown
// option '-x'\nTry '<name> --help' for more information.\n".
QByteArray mistake(const QByteArray &why)
{
    return Program + ": " + why + "\nTry '" + Program + " --help' for more information.\n";
}

} // namespace

// Each slot ending in _data fills a table of rows, and Qt Test runs the slot of the same name
// without the suffix once for every row.
class TestNames : public QObject
{
    Q_OBJECT

private slots:
    void makesWhatTheEngineMakes_data();
    void makesWhatTheEngineMakes();
    void windowsSeedIsTheDefault();
    void formatsHoldTheWholeRecord_data();
    void formatsHoldTheWholeRecord();
    void readsWordsFromStandardInput_data();
    void readsWordsFromStandardInput();
    void takesWordsOfAMegabyte();
    void skipsAnArgumentThatIsNotUtf8();
    void refusesMistakesBeforeWritingAnything_data();
    void refusesMistakesBeforeWritingAnything();
    void answersHelpAndVersion_data();
    void answersHelpAndVersion();
    void randomSeedIsToldAndMakesTheSameNamesAgain();
    void stopsAtTheFirstFailedWrite_data();
    void stopsAtTheFirstFailedWrite();
    void writesWhatItHasBeforeWaitingForInput();
};

void TestNames::makesWhatTheEngineMakes_data()
{
    // The arguments are what the program receives. The words, steps, count and seed describe the
    // same work done directly by the engine, which makes the reference output.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("count");
    QTest::addColumn<uint>("seed");

    // These are the steps expected whenever -s is not given, in this order.
    const QStringList standard{"suffix", "prefix"};
    // All eleven step names, thirteen entries in all, out of their listed order and with
    // title-after three times. This shows that -s keeps both the order and the repeats.
    const QStringList every{"vowel1", "vowel2",       "vowel3",      "vowel4",      "vowel5", "reset2",     "suffix",
                            "prefix", "title-before", "title-after", "title-after", "reset5", "title-after"};
    // The seed expected whenever --seed is absent.
    const uint program = ProgramSeed;
    // clang-format off
    QTest::addRow("one word") << QStringList{"Marble"} << QStringList{"Marble"} << standard << 1 << program;
    QTest::addRow("count") << QStringList{"-n", "3", "Marble"} << QStringList{"Marble"} << standard << 3 << program;
    QTest::addRow("count joined") << QStringList{"-n12", "Marble"} << QStringList{"Marble"} << standard << 12 << program;
    // With a count of 0 the expected word list is empty, so the reference is built from no words
    // at all.
    QTest::addRow("count zero") << QStringList{"-n", "0", "Marble"} << QStringList{} << standard << 0 << program;
    // Duplicates are kept: Marble appears twice in the expected words. The reference is one
    // engineNames call over all three words.
    QTest::addRow("words share one source") << QStringList{"-n", "2", "Marble", "Tiger", "Marble"}
                                            << QStringList{"Marble", "Tiger", "Marble"} << standard << 2 << program;
    QTest::addRow("every step") << QStringList{"-s", every.join(','), "Marble"} << QStringList{"Marble"} << every << 1 << program;
    // An empty -s value means no steps at all, unlike leaving -s out, which gives the standard
    // two.
    QTest::addRow("no steps") << QStringList{"-s", "", "Marble"} << QStringList{"Marble"} << QStringList{} << 1 << program;
    QTest::addRow("titles twice") << QStringList{"--steps=title-after,title-after,title-before", "-n4", "Tiger"}
                                  << QStringList{"Tiger"} << QStringList{"title-after", "title-after", "title-before"} << 4 << program;
    // This row and the next use 0 and 4294967295, the two ends of the range that the seed refusal
    // message names. Both are accepted.
    QTest::addRow("seed 0") << QStringList{"--seed", "0", "-n", "5", "Marble"} << QStringList{"Marble"} << standard << 5 << 0u;
    QTest::addRow("largest seed") << QStringList{"--seed=4294967295", "-n5", "Marble"} << QStringList{"Marble"} << standard << 5 << 4294967295u;
    // Options are still read after words, so Marble is the only word here.
    QTest::addRow("options after words") << QStringList{"Marble", "--count", "2", "--seed", "77"} << QStringList{"Marble"} << standard << 2 << 77u;
    QTest::addRow("non-ASCII") << QStringList{"Über", "ßtraße", "Ærø"} << QStringList{"Über", "ßtraße", "Ærø"} << standard << 1 << program;
    QTest::addRow("astral") << QStringList{"-s", every.join(','), "𝔘ber😀", "😀😀😀"} << QStringList{"𝔘ber😀", "😀😀😀"} << every << 1 << program;
    QTest::addRow("spaces and digits") << QStringList{"-n2", "Z3R0 Cool", "4 8 15 16", "a b"} << QStringList{"Z3R0 Cool", "4 8 15 16", "a b"}
                                       << standard << 2 << program;
    QTest::addRow("leading space") << QStringList{" Marble"} << QStringList{" Marble"} << standard << 1 << program;
    // Line breaks inside an argument stay part of the word. The check at the end of the test then
    // requires that the carriage return of x\r\ny never reaches the output.
    QTest::addRow("line break in a word") << QStringList{"-s", "title-after", "a\nbcd", "x\r\ny"} << QStringList{"a\nbcd", "x\r\ny"}
                                          << QStringList{"title-after"} << 1 << program;
    // Everything after -- is a word, even text that looks like an option.
    QTest::addRow("after --") << QStringList{"--", "-n", "--seed"} << QStringList{"-n", "--seed"} << standard << 1 << program;
    // clang-format on
}

void TestNames::makesWhatTheEngineMakes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, words);
    QFETCH(QStringList, steps);
    QFETCH(int, count);
    QFETCH(uint, seed);
    const RunResult run = runNames(arguments);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    // The output must match the engine's output byte for byte, with no carriage returns, so names
    // end their lines with a bare line feed.
    QCOMPARE(run.out, engineNames(words, steps, count, seed));
    QVERIFY(!run.out.contains('\r'));
}

// A fresh window gives these after Enter Name "Marble", suffix and prefix,
// three times with Flush between.
void TestNames::windowsSeedIsTheDefault()
{
    // Written as literal bytes rather than through engineNames, so a change to the default seed or
    // to the engine shows up here even if the reference changes along with it.
    QCOMPARE(runNames({"-n3", "Marble"}).out, QByteArray("Maelmabemax\nMechamabemer\nNovamabemax\n"));
}

// Each row holds words that make escaping hard: quotes, backslashes, control characters, NUL, and
// line breaks including U+2028 and a vertical tab.
void TestNames::formatsHoldTheWholeRecord_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addRow("plain") << QStringList{"Marble", "Tiger"};
    QTest::addRow("quotes and backslashes") << QStringList{"say \"hi\"", "C:\\dir\\", "\\\"\\"};
    // The literal is split after \x01 so that c is not read as another hex digit of the escape.
    QTest::addRow("control characters") << QStringList{QString("a\tb\x01"
                                                               "c\x1f"),
                                                       QString(QChar(0)) + "x\x7f"};
    QTest::addRow("line breaks") << QStringList{"ab\ncd", "ab\r\ncd", QString("ab") + QChar(0x2028) + "cd\x0b"};
    QTest::addRow("astral and non-ASCII") << QStringList{"𝔘ber😀", "Ünïcødé"};
}

void TestNames::formatsHoldTheWholeRecord()
{
    QFETCH(QStringList, words);
    // The same steps and count 2 are used for all three formats, so every run makes the same
    // records.
    const QStringList steps{"vowel2", "suffix", "prefix", "title-before", "title-after"};
    const QStringList arguments = QStringList{"-n", "2", "-s", steps.join(',')} + words;
    // The comparisons hold only if a default-built MersenneSource yields the same sequence as the
    // program run without --seed.
    MersenneSource source;
    const std::vector<NameRecord> records = engineRecords(words, steps, 2, source);

    const RunResult names = runNames(arguments + QStringList{"-f", "names"});
    QCOMPARE(names.status, 0);
    QCOMPARE(names.out, namesOf(records));
    // The names format uses exactly one line per record, even when a word contains line breaks.
    QCOMPARE(names.out.count('\n'), qsizetype(records.size()));

    // The bytes that Save writes, an empty line between two reports.
    QByteArrayList reports;
    for (const NameRecord &record : records)
        reports << reportBytes(makeStageReport(record));
    const RunResult report = runNames(arguments + QStringList{"--format=report"});
    QCOMPARE(report.status, 0);
    // join puts no separator after the last report, so the output ends exactly where the last
    // report's bytes end.
    QCOMPARE(report.out, reports.join("\r\n"));

    const RunResult json = runNames(arguments + QStringList{"-fjsonl"});
    QCOMPARE(json.status, 0);
    QVERIFY(json.out.endsWith('\n'));
    // Dropping the final newline keeps split from adding an empty last element. A raw line break
    // inside a word would make more lines than records.
    const QByteArrayList lines = json.out.chopped(1).split('\n');
    QCOMPARE(lines.size(), qsizetype(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(lines[qsizetype(i)], &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + ": " + lines[qsizetype(i)]));
        const QJsonObject object = document.object();
        // QJsonObject returns its keys sorted, so this checks that the set of fields is exact,
        // with nothing missing and nothing extra. It does not check the order in which they were
        // written.
        QCOMPARE(object.keys(), (QStringList{"phase1", "phase2", "phase3", "phase4", "phase5", "word"}));
        const NameRecord &r = records[i];
        // Every field must decode back to the engine's exact string, which proves that control
        // characters, NUL and U+2028 survive the round trip.
        QCOMPARE(object.value("word").toString(), toQString(r.baseString));
        QCOMPARE(object.value("phase1").toString(), toQString(r.phase1Name));
        QCOMPARE(object.value("phase2").toString(), toQString(r.phase2Name));
        QCOMPARE(object.value("phase3").toString(), toQString(r.phase3Name));
        QCOMPARE(object.value("phase4").toString(), toQString(r.phase4Name));
        QCOMPARE(object.value("phase5").toString(), toQString(r.phase5Name));
    }
}

void TestNames::readsWordsFromStandardInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    // The chunk is the size handed to console.chunk, which splits the input across reads. A value
    // of 1 feeds the input one byte at a time.
    QTest::addColumn<int>("chunk");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QByteArray>("err");

    const QStringList none;
    const QByteArray noErr;
    // clang-format off
    QTest::addRow("LF") << none << QByteArray("Marble\nTiger\n") << 1000 << QStringList{"Marble", "Tiger"} << noErr;
    QTest::addRow("CR LF") << none << QByteArray("Marble\r\nTiger\r\n") << 1000 << QStringList{"Marble", "Tiger"} << noErr;
    QTest::addRow("no last line end") << none << QByteArray("Marble\nTiger") << 1000 << QStringList{"Marble", "Tiger"} << noErr;
    QTest::addRow("no last line end, CR") << none << QByteArray("Marble\r\nTiger\r") << 1000 << QStringList{"Marble", "Tiger"} << noErr;
    // A byte-order mark is dropped only at the very start of the input. The next row shows that a
    // later one stays in its word as U+FEFF.
    QTest::addRow("byte-order mark") << none << QByteArray("\xEF\xBB\xBFMarble\nTiger\n") << 1000 << QStringList{"Marble", "Tiger"} << noErr;
    QTest::addRow("mark only at the start") << none << QByteArray("Marble\n\xEF\xBB\xBFTiger\n") << 1000
                                            << QStringList{"Marble", QChar(0xFEFF) + QString("Tiger")} << noErr;
    // Empty lines, whether ending in LF or CRLF, make no word. A line of only spaces, as the next
    // row shows, is a word.
    QTest::addRow("empty lines") << none << QByteArray("\n\r\nMarble\n\n\r\n\nTiger\n\n") << 1000 << QStringList{"Marble", "Tiger"} << noErr;
    QTest::addRow("spaces are a word") << none << QByteArray(" \n") << 1000 << QStringList{" "} << noErr;
    // With a chunk of 1, the mark, the CRLF pairs and the multi-byte characters are all split
    // across separate reads.
    QTest::addRow("a byte at a time") << none << QByteArray("\xEF\xBB\xBFÜber\r\n\r\nTi😀\r\nx") << 1
                                      << QStringList{"Über", "Ti😀", "x"} << noErr;
    QTest::addRow("nothing") << none << QByteArray() << 1000 << QStringList{} << noErr;
    QTest::addRow("only a mark") << none << QByteArray("\xEF\xBB\xBF") << 1000 << QStringList{} << noErr;
    // "-" stands for standard input at its place among the words, so x and y come between A and B.
    QTest::addRow("dash among words") << QStringList{"A", "-", "B"} << QByteArray("x\ny\n") << 1000 << QStringList{"A", "x", "y", "B"} << noErr;
    // The second "-" finds the input already used up and adds nothing.
    QTest::addRow("dash twice reads once") << QStringList{"-", "-"} << QByteArray("x\n") << 1000 << QStringList{"x"} << noErr;
    // A bad line is reported with its 1-based line number and skipped. The status becomes 1, yet
    // the remaining lines still make names.
    QTest::addRow("invalid byte") << none << QByteArray("Marble\n\xFFTiger\nTiger\n") << 1000 << QStringList{"Marble", "Tiger"}
                                  << QByteArray(KVT_CLI_NAME ": standard input, line 2 is not UTF-8; skipped\n");
    // Line numbers count empty lines too, so the bad line is the third. With a chunk of 3, it
    // arrives split across reads.
    QTest::addRow("overlong form") << none << QByteArray("\n\nx\xC0\xAF\nTiger") << 3 << QStringList{"Tiger"}
                                   << QByteArray(KVT_CLI_NAME ": standard input, line 3 is not UTF-8; skipped\n");
    QTest::addRow("surrogate") << none << QByteArray("\xED\xA0\x80\nTiger") << 1000 << QStringList{"Tiger"}
                               << QByteArray(KVT_CLI_NAME ": standard input, line 1 is not UTF-8; skipped\n");
    QTest::addRow("above U+10FFFF") << none << QByteArray("Marble\n\xF4\x90\x80\x80") << 1000 << QStringList{"Marble"}
                                    << QByteArray(KVT_CLI_NAME ": standard input, line 2 is not UTF-8; skipped\n");
    // Each bad line gets its own message, in input order.
    QTest::addRow("cut short, two lines") << none << QByteArray("\xE2\x82\r\nA\n\xF0\x9F\x98\n") << 1000 << QStringList{"A"}
                                          << QByteArray(KVT_CLI_NAME ": standard input, line 1 is not UTF-8; skipped\n"
                                                        KVT_CLI_NAME ": standard input, line 3 is not UTF-8; skipped\n");
    // clang-format on
}

void TestNames::readsWordsFromStandardInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, chunk);
    QFETCH(QStringList, words);
    QFETCH(QByteArray, err);
    FakeConsole console;
    console.input = input;
    console.chunk = std::size_t(chunk);
    // Every row runs with -n 2 placed before its own arguments.
    const RunResult run = runWith(console, bytesOf(QStringList{"-n", "2"} + arguments));
    QCOMPARE(run.err, err);
    // The status is 1 exactly when some line was skipped, and 0 otherwise.
    QCOMPARE(run.status, err.isEmpty() ? 0 : 1);
    QCOMPARE(run.out, engineNames(words, {"suffix", "prefix"}, 2));
}

void TestNames::takesWordsOfAMegabyte()
{
    // "Über " is 6 bytes in UTF-8. Repeated 204800 times and followed by "end", that comes to
    // 1,228,803 bytes in a single word.
    const QString word = QString("Über ").repeated(200 * 1024) + "end";
    const QByteArray expected = engineNames({word, "Marble"}, {"vowel1", "suffix", "prefix", "title-after"});
    const QStringList arguments{"-s", "vowel1,suffix,prefix,title-after"};

    FakeConsole console;
    // With 4000-byte chunks, the word spans 308 reads. A CRLF ends it, and Marble follows with no
    // final line end.
    console.input = word.toUtf8() + "\r\nMarble";
    console.chunk = 4000;
    const RunResult read = runWith(console, bytesOf(arguments));
    QCOMPARE(read.status, 0);
    QCOMPARE(read.out, expected);

    // The same word given as an argument must make the same output as when it is read from
    // standard input.
    const RunResult given = runNames(arguments + QStringList{word, "Marble"});
    QCOMPARE(given.status, 0);
    QCOMPARE(given.out, expected);
}

void TestNames::skipsAnArgumentThatIsNotUtf8()
{
    FakeConsole console;
    // Arguments are numbered from 1 across the whole list, options and -- included, so Ti\xC3 is
    // argument 3 and \xFF is argument 5. Each bad one is skipped with status 1 while the good
    // words still make names.
    const RunResult run = runWith(console, {"-n2", "Marble", "Ti\xC3", "--", "\xFF", "Tiger"});
    QCOMPARE(run.err, QByteArray(KVT_CLI_NAME ": argument 3 is not UTF-8; skipped\n" KVT_CLI_NAME
                                              ": argument 5 is not UTF-8; skipped\n"));
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, engineNames({"Marble", "Tiger"}, {"suffix", "prefix"}, 2));
}

void TestNames::refusesMistakesBeforeWritingAnything_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("why");
    // The list of all steps is repeated in every unknown-step message.
    const QByteArray steps = "(the steps are vowel1, vowel2, vowel3, vowel4, vowel5, reset2, suffix, prefix, "
                             "title-before, title-after, reset5)";
    // The count's upper bound is the largest 64-bit unsigned value. The row "count too large" uses
    // one past it.
    const QByteArray count = "the count must be a whole number from 0 to 18446744073709551615, not ";
    const QByteArray seed = "the seed must be a whole number from 0 to 4294967295 or 'random', not ";
    // clang-format off
    QTest::addRow("unknown long option") << QStringList{"--bogus", "Marble"} << QByteArray("unknown option '--bogus'");
    QTest::addRow("unknown long option with value") << QStringList{"--bogus=3"} << QByteArray("unknown option '--bogus'");
    QTest::addRow("unknown short option") << QStringList{"Marble", "-x"} << QByteArray("unknown option '-x'");
    // Short options can be bundled. The unknown q is refused even though h alone would print help.
    QTest::addRow("unknown among short options") << QStringList{"-hq"} << QByteArray("unknown option '-q'");
    QTest::addRow("unknown step") << QStringList{"-s", "suffix,prefixx", "Marble"} << "unknown step 'prefixx' " + steps;
    // An empty name between commas, or after a trailing comma, is reported as the step ''.
    QTest::addRow("empty step") << QStringList{"-s", "suffix,,prefix"} << "unknown step '' " + steps;
    QTest::addRow("trailing comma") << QStringList{"--steps=suffix,"} << "unknown step '' " + steps;
    // Step names are case-sensitive. So is 'random' for the seed, as "seed Random" shows.
    QTest::addRow("step in capitals") << QStringList{"-sSuffix"} << "unknown step 'Suffix' " + steps;
    QTest::addRow("count not a number") << QStringList{"-n", "three", "Marble"} << count + "'three'";
    QTest::addRow("count negative") << QStringList{"-n", "-1", "Marble"} << count + "'-1'";
    // Only plain decimal digits are taken. A sign, a hex prefix or an empty value is refused.
    QTest::addRow("count with a sign") << QStringList{"--count=+1"} << count + "'+1'";
    QTest::addRow("count empty") << QStringList{"--count="} << count + "''";
    QTest::addRow("count too large") << QStringList{"-n", "18446744073709551616"} << count + "'18446744073709551616'";
    QTest::addRow("seed too large") << QStringList{"--seed", "4294967296"} << seed + "'4294967296'";
    QTest::addRow("seed negative") << QStringList{"--seed=-1"} << seed + "'-1'";
    QTest::addRow("seed in hex") << QStringList{"--seed", "0x10"} << seed + "'0x10'";
    QTest::addRow("seed Random") << QStringList{"--seed", "Random"} << seed + "'Random'";
    QTest::addRow("unknown format") << QStringList{"-f", "xml"} << QByteArray("unknown format 'xml' (the formats are names, report and jsonl)");
    QTest::addRow("count without value") << QStringList{"Marble", "-n"} << QByteArray("the option '-n' needs a value");
    QTest::addRow("seed without value") << QStringList{"--seed"} << QByteArray("the option '--seed' needs a value");
    QTest::addRow("value given to --help") << QStringList{"--help=yes"} << QByteArray("the option '--help' takes no value");
    // This row and the next show that a mistake is reported instead of help or version, whichever
    // order they come in.
    QTest::addRow("mistake beside --help") << QStringList{"--help", "-n", "x"} << count + "'x'";
    QTest::addRow("mistake beside --version") << QStringList{"-f", "csv", "--version"}
                                              << QByteArray("unknown format 'csv' (the formats are names, report and jsonl)");
    // clang-format on
}

void TestNames::refusesMistakesBeforeWritingAnything()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, why);
    FakeConsole console;
    console.input = "Marble\n";
    const RunResult run = runWith(console, bytesOf(arguments));
    QCOMPARE(run.err, mistake(why));
    QCOMPARE(run.status, 2);
    // A mistake sets status 2, writes nothing to standard output, and never reads standard input,
    // even though input is waiting.
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(console.reads, 0);
}

void TestNames::answersHelpAndVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("help");
    QTest::addRow("--help") << QStringList{"--help"} << true;
    QTest::addRow("-h among words") << QStringList{"Marble", "-h", "-n3"} << true;
    QTest::addRow("--version") << QStringList{"--version"} << false;
    QTest::addRow("-v") << QStringList{"-v", "Marble"} << false;
}

void TestNames::answersHelpAndVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, help);
    FakeConsole console;
    console.input = "Marble\n";
    const RunResult run = runWith(console, bytesOf(arguments));
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    // Help and version never read standard input, even when words are given beside them.
    QCOMPARE(console.reads, 0);
    if (!help) {
        QCOMPARE(run.out, QByteArray(KVT_CLI_NAME " " KVT_VERSION "\n"));
        return;
    }
    const QStringList lines = QString::fromUtf8(run.out).split('\n');
    QCOMPARE(lines.first(), QStringLiteral("Usage: " KVT_CLI_NAME " [options] [--] [word...]"));
    for (const char *option : {"-h, --help", "-v, --version", "-n, --count <count>", "-s, --steps <steps>",
                               "--seed <seed>", "-f, --format <format>"}) {
        // An option line is two spaces, the option, at least one space, then a description.
        // Exactly one such line must exist for each option.
        const QRegularExpression line(QStringLiteral("^  %1 +\\S").arg(QRegularExpression::escape(option)));
        QVERIFY2(lines.filter(line).size() == 1, option);
    }
    // Goes through every Step value from 0 up to Reset5, and each step's name must appear
    // somewhere in the help text.
    for (int s = 0; s <= int(cli::Step::Reset5); ++s) {
        const QString name = QString::fromLatin1(cli::stepName(cli::Step(s)));
        QVERIFY2(run.out.contains(name.toLatin1()), qPrintable(name));
    }
}

void TestNames::randomSeedIsToldAndMakesTheSameNamesAgain()
{
    const RunResult random = runNames({"--seed", "random", "-n", "20", "Marble"});
    QCOMPARE(random.status, 0);
    // With 'random', standard error holds exactly one line telling the chosen seed.
    const QRegularExpressionMatch told =
        QRegularExpression("^" KVT_CLI_NAME ": seed (\\d+)\n$").match(QString::fromUtf8(random.err));
    QVERIFY2(told.hasMatch(), random.err.constData());
    bool ok = false;
    const uint seed = told.captured(1).toUInt(&ok);
    QVERIFY(ok);
    // Passing the told seed to the engine must reproduce the same 20 names.
    QCOMPARE(random.out, engineNames({"Marble"}, {"suffix", "prefix"}, 20, seed));
    // A later --seed N is the one that counts, and is not told.
    const RunResult again = runNames({"--seed", "random", "--seed", QString::number(seed), "-n", "20", "Marble"});
    // The later --seed replaces 'random', so nothing is told on standard error.
    QCOMPARE(again.err, QByteArray());
    QCOMPARE(again.out, random.out);
}

void TestNames::stopsAtTheFirstFailedWrite_data()
{
    // The room is how many output bytes the console accepts before writes fail. Closed makes the
    // failure a closed stream, and fromInput takes every word from standard input.
    QTest::addColumn<qsizetype>("room");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("fromInput");
    // clang-format off
    QTest::addRow("full at once") << qsizetype(0) << false << false;
    QTest::addRow("full after a while") << qsizetype(200000) << false << false;
    QTest::addRow("full, reading input") << qsizetype(100) << false << true;
    QTest::addRow("closed at once") << qsizetype(0) << true << false;
    QTest::addRow("closed after a while") << qsizetype(200000) << true << false;
    QTest::addRow("closed, reading input") << qsizetype(70000) << true << true;
    // clang-format on
}

void TestNames::stopsAtTheFirstFailedWrite()
{
    QFETCH(qsizetype, room);
    QFETCH(bool, closed);
    QFETCH(bool, fromInput);
    FakeConsole console;
    console.room = room;
    if (closed)
        console.whenFull = {cli::OutputResult::Closed, {}};
    // Far more than the room, either way.
    console.input = QByteArray("Marble\n").repeated(100000);
    console.chunk = 1000;
    const std::vector<std::string> arguments =
        fromInput ? std::vector<std::string>{"-n", "3"} : std::vector<std::string>{"-n", "1000000", "Marble", "-"};
    const RunResult run = runWith(console, arguments);
    QCOMPARE(run.status, 1);
    // A closed output ends with status 1 and no message. A full one also sets status 1 and names
    // the error.
    QCOMPARE(run.err, closed ? QByteArray() : QByteArray(KVT_CLI_NAME ": standard output: No space left on device\n"));
    QCOMPARE(console.writesAfterFailure, 0);
    // Exactly the bytes that fit before the failure reach the output.
    QCOMPARE(run.out.size(), room);
    // Nothing more is read once nothing can be written.
    QVERIFY2(console.reads <= (fromInput ? room / 1000 + 20 : 0), qPrintable(QString::number(console.reads)));
}

// A reader at the other end of a pipe gets each name before the program
// waits for the next word.
void TestNames::writesWhatItHasBeforeWaitingForInput()
{
    FakeConsole console;
    console.input = "Marble\nTiger\nÜber";
    console.chunk = 5;
    QList<QByteArray> seen;
    // Before each read, the hook records how many input bytes were taken so far and the output
    // written up to that point.
    console.beforeRead = [&](qsizetype taken) { seen << QByteArray::number(taken) + ":" + console.out; };
    const RunResult run = runWith(console, {});
    QCOMPARE(run.status, 0);
    const QByteArray marble = engineNames({"Marble"});
    // Each reference is the whole output after that many words, not only the names of the last
    // word.
    const QByteArray tiger = engineNames({"Marble", "Tiger"});
    const QByteArray all = engineNames({"Marble", "Tiger", "Über"});
    QCOMPARE(run.out, all);
    // The input is 18 bytes read in chunks of 5. After 10 bytes, Marble's line is complete. After
    // 15, Tiger's is. The last 3 bytes finish Über but no line end follows, so its names appear
    // only after the final read reports the end.
    QCOMPARE(seen, (QList<QByteArray>{"0:", "5:", "10:" + marble, "15:" + tiger, "18:" + tiger}));
}

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestNames)
#include "tst_names.moc"
