/*
 * Reads and writes the process's own standard streams through file descriptors 0, 1 and 2. Each
 * call is retried when a signal interrupts it. Errors become reasons from strerror, except a full
 * disk, which gets the shared DiskFullReason words. SIGPIPE is ignored from construction on, so
 * that a vanished reader shows up as a Closed result.
 */
#include "cli/console.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace kvt::cli {

namespace {

std::string reasonFor(int error)
{
    return error == ENOSPC ? std::string(DiskFullReason) : std::string(std::strerror(error));
}

} // namespace

// Descriptors need no state here, so this is empty.
struct SystemConsole::Handles
{
};

SystemConsole::SystemConsole()
{
    // A reader that has gone is seen as EPIPE, and the run ends quietly,
    // rather than by a signal that depends on what the caller ignored.
    std::signal(SIGPIPE, SIG_IGN);
}

SystemConsole::~SystemConsole() = default;

std::ptrdiff_t SystemConsole::read(char *buffer, std::size_t size, std::string &reason)
{
    while (true) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, size);
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            reason = reasonFor(errno);
            return -1;
        }
    }
}

OutputResult SystemConsole::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EPIPE)
                return {OutputResult::Closed, {}};
            return {OutputResult::Failed, reasonFor(errno)};
        }
        // A partial write leaves the rest to be written on the next turn of the loop.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

void SystemConsole::writeError(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A zero write or any other error ends the message silently, since failures on standard
        // error are not reported.
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::vector<std::string> commandLineArguments(int argc, char *argv[])
{
    std::vector<std::string> arguments;
    // argv[0] is skipped, and each argument is kept as raw bytes.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

} // namespace kvt::cli
