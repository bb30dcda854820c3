// Start-up side by side: runs the program and the bare window (and, if given,
// the window with one line of text) in turns, each with the first-frame probe
// preloaded, and reports the time from exec to the first painted frame and
// the peak resident memory, as medians.
//
//   bench_startup PROBE RUNS PROGRAM FLOOR [TEXT-FLOOR]
//
// Prints rows of the benchmark table. Needs a running X server in DISPLAY.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

// Both goals are ratios of the program's median to the bare window's median: start-up may be at
// most 15 % slower and peak memory at most 10 % larger.
constexpr double StartupGoal = 1.15;
constexpr double MemoryGoal = 1.10;
// Each program first runs this many times unrecorded, so caches and the window system are warm
// before samples count.
constexpr int Warmup = 3;
// Thirty seconds in nanoseconds, the unit monotonicNs returns.
constexpr long long RunTimeoutNs = 30'000'000'000LL;

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

struct Run
{
    double firstFrameMs = 0;
    double exitMs = 0;
    double peakMiB = 0;
};

struct Samples
{
    std::vector<double> firstFrameMs, exitMs, peakMiB;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] void die(const std::string &why)
{
    std::fprintf(stderr, "bench_startup: %s\n", why.c_str());
    std::exit(1);
}

// Spawns the program once with the probe preloaded and waits for it; returns the probe's
// first-frame time, the time from spawn to exit and the peak resident memory.
Run runOnce(const std::string &program, const std::string &probe, const std::string &outFile)
{
    // Removing the previous run's result keeps a run that never reports from reading a stale time.
    std::remove(outFile.c_str());
    std::vector<std::string> env;
    std::string preload = "LD_PRELOAD=" + probe;
    // Inherited KVT_BENCH_ variables are dropped so only the values set here reach the probe; an
    // inherited LD_PRELOAD is kept, after the probe.
    for (char **e = environ; *e; ++e) {
        if (std::strncmp(*e, "LD_PRELOAD=", 11) == 0)
            preload += std::string(":") + (*e + 11);
        else if (std::strncmp(*e, "KVT_BENCH_", 10) != 0)
            env.emplace_back(*e);
    }
    env.push_back(preload);
    env.push_back("KVT_BENCH_OUT=" + outFile);
    // The start time is taken as late as possible, so its slot is reserved now and filled just
    // before the spawn.
    env.emplace_back(); // the start time, filled in last

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const long long start = monotonicNs();
    env.back() = "KVT_BENCH_T0=" + std::to_string(start);
    // The pointers are taken only after the last string is assigned, since that assignment may
    // move its buffer.
    std::vector<char *> envp;
    for (std::string &s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string path = program;
    char *argv[] = {path.data(), nullptr};

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        die("cannot start " + program + ": " + std::strerror(spawned));

    int status = 0;
    rusage usage{};
    // Polling with WNOHANG every 0.1 ms, rather than a blocking wait, lets a hung program be
    // killed at the timeout; an interrupted wait4 is simply retried.
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            die("wait4 failed");
        if (monotonicNs() - start > RunTimeoutNs) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            die(program + " did not end within 30 s (is DISPLAY an X server?)");
        }
        const timespec nap{0, 100'000};
        nanosleep(&nap, nullptr);
    }
    const long long end = monotonicNs();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die(program + " did not exit normally");

    long long firstFrameNs = 0;
    // A missing or unreadable file leaves the value at 0, which is caught below.
    std::ifstream(outFile) >> firstFrameNs;
    if (firstFrameNs <= 0)
        die(program + " showed no frame");
    // On Linux ru_maxrss is in KiB, so 40960 becomes 40.0 MiB.
    return {firstFrameNs / 1e6, (end - start) / 1e6, usage.ru_maxrss / 1024.0};
}

// Prints one table row with the ratio to the floor; a limit of 0 or less marks an information row
// with "-". For example, 115 ms against 100 ms gives 1.150, which meets a limit of 1.15.
void row(const char *what, double value, double floor, const char *unit, const char *goal, double limit)
{
    const double ratio = value / floor;
    std::printf("| %s | %.1f %s | %.1f %s | %.3f | %s | %s |\n", what, value, unit, floor, unit, ratio, goal,
                limit <= 0 ? "-" : (ratio <= limit ? "yes" : "no"));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5 && argc != 6)
        die("usage: bench_startup PROBE RUNS PROGRAM FLOOR [TEXT-FLOOR]");
    const std::string probe = argv[1];
    const int runs = std::atoi(argv[2]);
    if (runs < 1)
        die("RUNS must be at least 1");
    // The order of the arguments fixes the indexes used below: 0 is PROGRAM, 1 is FLOOR, 2 is the
    // optional TEXT-FLOOR.
    std::vector<std::string> programs(argv + 3, argv + argc);

    // mkdtemp replaces the XXXXXX in place, so the array must be writable.
    char folder[] = "/tmp/kvt-bench-XXXXXX";
    if (!mkdtemp(folder))
        die("cannot make a temporary folder");
    const std::string outFile = std::string(folder) + "/first-frame";

    std::vector<Samples> samples(programs.size());
    for (int i = 0; i < Warmup + runs; ++i) {
        // Rotate the order so no program always runs on another's warm caches.
        for (std::size_t k = 0; k < programs.size(); ++k) {
            // With three programs, round 1 runs them in the order 1, 2, 0 and round 2 in the order
            // 2, 0, 1.
            const std::size_t p = (k + static_cast<std::size_t>(i)) % programs.size();
            const Run run = runOnce(programs[p], probe, outFile);
            // Warm-up runs still pass through runOnce, so a failure dies even before any sample
            // counts.
            if (i < Warmup)
                continue;
            samples[p].firstFrameMs.push_back(run.firstFrameMs);
            samples[p].exitMs.push_back(run.exitMs);
            samples[p].peakMiB.push_back(run.peakMiB);
        }
    }
    std::remove(outFile.c_str());
    rmdir(folder);

    const Samples &ours = samples[0];
    const Samples &bare = samples[1];
    row("Start-up: exec to first painted frame", median(ours.firstFrameMs), median(bare.firstFrameMs), "ms",
        "<= 1.15 x floor", StartupGoal);
    row("Peak memory (RSS)", median(ours.peakMiB), median(bare.peakMiB), "MiB", "<= 1.10 x floor", MemoryGoal);
    row("Whole run: exec to exit after the first frame", median(ours.exitMs), median(bare.exitMs), "ms",
        "(for information)", 0);
    // The text-window rows appear only when a fifth argument was given.
    if (samples.size() > 2) {
        const Samples &text = samples[2];
        row("Floor with one line of text: first frame", median(text.firstFrameMs), median(bare.firstFrameMs), "ms",
            "(for information)", 0);
        row("Floor with one line of text: peak memory", median(text.peakMiB), median(bare.peakMiB), "MiB",
            "(for information)", 0);
        row("Start-up against the floor with text", median(ours.firstFrameMs), median(text.firstFrameMs), "ms",
            "(for information)", 0);
        row("Peak memory against the floor with text", median(ours.peakMiB), median(text.peakMiB), "MiB",
            "(for information)", 0);
    }
    return 0;
}
