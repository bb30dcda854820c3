// Many names at once: kvt-names writing 3,000,000 names from "Marble" to
// /dev/null, against the engine's own cost for the same steps without output,
// and against two popular name generators run by Node.js, each writing one
// name per line. Peak memory of kvt-names for one name and for 3,000,000.
//
//   bench_names KVT_NAMES RUNS [NODE PEER_SCRIPT]
//
// Prints rows of the benchmark table, and notes. Rates are of processor
// time (user and system, of every thread): on a machine shared with other
// builds the wall clock measures the others' load as much as the programs.
// The wall-clock figures follow in the notes.

#include "engine/namerecord.h"
#include "engine/random.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kvt;

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr long long Names = 3000000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Run
{
    double seconds = 0;    // wall clock
    double cpuSeconds = 0; // user and system
    double peakMiB = 0;
};

double secondsOf(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Runs a program with its output to /dev/null: the time from spawn to its
// end, and its peak resident memory.
Run runProgram(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "bench_names: cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpuSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_names: %s failed\n", argv[0]);
        std::exit(1);
    }
    return run;
}

Run medianRun(const std::vector<std::string> &arguments, int runs)
{
    std::vector<double> seconds, cpu, peaks;
    for (int i = 0; i < runs; ++i) {
        const Run r = runProgram(arguments);
        seconds.push_back(r.seconds);
        cpu.push_back(r.cpuSeconds);
        peaks.push_back(r.peakMiB);
    }
    return {median(seconds), median(cpu), median(peaks)};
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The engine's own work for one name of "kvt-names Marble": the entered
// record copied, then the two steps, without any output.
double engineNanosPerName(int runs)
{
    NameRecord entered;
    enterName(entered, U"Marble");
    std::vector<double> samples;
    std::size_t sink = 0;
    for (int r = 0; r < runs; ++r) {
        MersenneSource source;
        NameRecord record;
        const double start = threadCpuSeconds();
        for (long long i = 0; i < Names; ++i) {
            record = entered;
            addSuffix(record, source);
            addPrefix(record, source);
            sink += record.phase5Name.size();
        }
        samples.push_back((threadCpuSeconds() - start) * 1e9 / double(Names));
    }
    if (sink == 0)
        std::puts("");
    return median(samples);
}

std::string perSecond(double namesPerSecond)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f M names/s", namesPerSecond / 1e6);
    return text;
}

void row(const std::string &name, const std::string &median, const std::string &floor, const std::string &ratio,
         const std::string &goal, const std::string &met)
{
    std::printf("| %s | %s | %s | %s | %s | %s |\n", name.c_str(), median.c_str(), floor.c_str(), ratio.c_str(),
                goal.c_str(), met.c_str());
}

std::string fixed(double value, const char *format)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: bench_names KVT_NAMES RUNS [NODE PEER_SCRIPT]\n");
        return 2;
    }
    const std::string program = argv[1];
    const int runs = std::max(1, std::atoi(argv[2]));
    const std::string count = std::to_string(Names);

    const Run many = medianRun({program, "-n", count, "Marble"}, runs);
    const Run one = medianRun({program, "-n", "1", "Marble"}, runs);
    const double cliRate = double(Names) / many.cpuSeconds;
    const double engineNs = engineNanosPerName(runs);
    const double cliNs = many.cpuSeconds * 1e9 / double(Names);

    row("kvt-names -n 3000000 Marble > /dev/null: names per processor second", perSecond(cliRate), "-", "-",
        "(for information)", "-");
    row("Engine's own cost per name (the same steps, no output)", fixed(engineNs, "%.0f ns"), "-", "-",
        "(for information)", "-");
    row("kvt-names cost per name against the engine's", fixed(cliNs, "%.0f ns"), fixed(engineNs, "%.0f ns"),
        fixed(cliNs / engineNs, "%.2f"), "<= 2 x engine", cliNs <= 2 * engineNs ? "yes" : "no");
    row("kvt-names peak memory (RSS): 3,000,000 names against 1", fixed(many.peakMiB, "%.1f MiB"),
        fixed(one.peakMiB, "%.1f MiB"), fixed(many.peakMiB / one.peakMiB, "%.3f"), "<= 1.2 x one name",
        many.peakMiB <= 1.2 * one.peakMiB ? "yes" : "no");

    if (argc == 5) {
        const std::string node = argv[3], script = argv[4];
        // The peers take tens of seconds for 3,000,000 names: one run each.
        const Run faker = runProgram({node, script, "faker", count});
        const Run unique = runProgram({node, script, "unique", count});
        const double fakerRate = double(Names) / faker.cpuSeconds;
        const double uniqueRate = double(Names) / unique.cpuSeconds;
        row("@faker-js/faker person.fullName(), 3,000,000 lines: names per processor second", perSecond(fakerRate), "-",
            "-", "(for information)", "-");
        row("unique-names-generator, 3,000,000 lines: names per processor second", perSecond(uniqueRate), "-", "-",
            "(for information)", "-");
        const double faster = std::max(fakerRate, uniqueRate);
        row("kvt-names names per processor second against the faster peer", perSecond(cliRate), perSecond(faster),
            fixed(cliRate / faster, "%.1f"), ">= 10 x", cliRate >= 10 * faster ? "yes" : "no");
        std::printf("note: the peers run once each under Node.js, buffering 64 KiB of lines per write as kvt-names "
                    "does; their peak memory: faker %.1f MiB, unique-names-generator %.1f MiB\n",
                    faker.peakMiB, unique.peakMiB);
        std::printf("note: by the wall clock: kvt-names %s, faker %s, unique-names-generator %s\n",
                    perSecond(double(Names) / many.seconds).c_str(), perSecond(double(Names) / faker.seconds).c_str(),
                    perSecond(double(Names) / unique.seconds).c_str());
    }
    std::printf("note: kvt-names figures are medians of %d runs; the engine's figure is the median of %d runs of "
                "3,000,000 names in process\n",
                runs, runs);
    return 0;
}
