#pragma once

#include "cli/console.h"
#include "cli/names.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// Standard streams held in memory: input given whole and handed out in
// chunks of a chosen size, output and errors gathered, and a write that
// fails once a chosen number of bytes has been written.
class FakeConsole final : public kvt::cli::Console
{
public:
    QByteArray input;
    std::size_t chunk = std::numeric_limits<std::size_t>::max();
    QByteArray out;
    QByteArray err;
    // Writes fail with this once `room` bytes have been written.
    qsizetype room = std::numeric_limits<qsizetype>::max();
    kvt::cli::OutputResult whenFull{kvt::cli::OutputResult::Failed, "No space left on device"};
    // Called before each read, with what has been read so far.
    std::function<void(qsizetype)> beforeRead;
    int reads = 0;
    int writesAfterFailure = 0;

    std::ptrdiff_t read(char *buffer, std::size_t size, std::string &) override
    {
        if (beforeRead)
            beforeRead(m_taken);
        ++reads;
        const std::size_t n = std::min({size, chunk, static_cast<std::size_t>(input.size() - m_taken)});
        std::copy_n(input.constData() + m_taken, n, buffer);
        m_taken += static_cast<qsizetype>(n);
        return static_cast<std::ptrdiff_t>(n);
    }

    kvt::cli::OutputResult write(std::string_view bytes) override
    {
        if (m_failed)
            ++writesAfterFailure;
        const qsizetype fits = std::min(room - out.size(), static_cast<qsizetype>(bytes.size()));
        out.append(bytes.data(), fits);
        if (fits < static_cast<qsizetype>(bytes.size())) {
            m_failed = true;
            return whenFull;
        }
        return {};
    }

    void writeError(std::string_view text) override { err.append(text.data(), static_cast<qsizetype>(text.size())); }

private:
    qsizetype m_taken = 0;
    bool m_failed = false;
};

struct RunResult
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

inline std::vector<std::string> bytesOf(const QStringList &arguments)
{
    std::vector<std::string> bytes;
    for (const QString &argument : arguments)
        bytes.push_back(argument.toStdString());
    return bytes;
}

inline RunResult runWith(FakeConsole &console, const std::vector<std::string> &arguments)
{
    RunResult result;
    result.status = kvt::cli::runNames(arguments, console);
    result.out = console.out;
    result.err = console.err;
    return result;
}

inline RunResult runNames(const QStringList &arguments, const QByteArray &input = {})
{
    FakeConsole console;
    console.input = input;
    return runWith(console, bytesOf(arguments));
}
