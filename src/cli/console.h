#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvt::cli {

// How a write to standard output ended.
struct OutputResult
{
    enum Kind {
        Written, // every byte
        Closed,  // the reader has gone (a closed pipe): nothing to tell anyone
        Failed,  // see `reason`
    };
    Kind kind = Written;
    std::string reason; // the system's words, as a sentence ends with them
};

// The words for a full disk, the same on every system.
inline constexpr std::string_view DiskFullReason = "No space left on device";

// The standard streams of a run. The program has the system's; tests hand a
// run streams of their own.
class Console
{
public:
    virtual ~Console() = default;
    // Up to `size` bytes of standard input, as they come: 0 at its end, -1
    // when it cannot be read (and why, in `reason`).
    virtual std::ptrdiff_t read(char *buffer, std::size_t size, std::string &reason) = 0;
    // All of `bytes`, UTF-8, to standard output.
    virtual OutputResult write(std::string_view bytes) = 0;
    // A message, UTF-8, to standard error; a failure there is not reported.
    virtual void writeError(std::string_view text) = 0;
};

// The process's own standard streams, written as they are on each system: on
// Windows a console is given wide characters and anything else UTF-8.
class SystemConsole final : public Console
{
public:
    SystemConsole();
    ~SystemConsole() override;
    SystemConsole(const SystemConsole &) = delete;
    SystemConsole &operator=(const SystemConsole &) = delete;

    std::ptrdiff_t read(char *buffer, std::size_t size, std::string &reason) override;
    OutputResult write(std::string_view bytes) override;
    void writeError(std::string_view text) override;

private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
};

// The program's arguments after its name, as bytes; on Windows taken from
// the wide command line and made UTF-8, whatever the code page.
std::vector<std::string> commandLineArguments(int argc, char *argv[]);

} // namespace kvt::cli
