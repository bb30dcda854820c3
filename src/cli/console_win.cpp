#include "cli/console.h"
#include "cli/utf8.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace kvt::cli {

namespace {

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// UTF-16 as UTF-8. A lone surrogate becomes bytes that no UTF-8 decoder
// takes, so that a text that is no Unicode is refused as on other systems.
void appendUtf16(std::string &out, const wchar_t *text, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < size && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(text[++i]) - 0xDC00);
        appendUtf8(out, c);
    }
}

std::wstring wideOf(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(std::size_t(std::max(size, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), size);
    return wide;
}

std::string reasonFor(DWORD error)
{
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        return std::string(DiskFullReason);
    wchar_t *text = nullptr;
    const DWORD size =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string reason;
    if (size > 0 && text)
        appendUtf16(reason, text, size);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason.empty() ? "error " + std::to_string(error) : reason;
}

bool isClosedPipe(DWORD error)
{
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
}

// A console is given wide characters, whatever its code page; in pieces, as
// an old console refuses a very long write, and never between the two halves
// of a surrogate pair.
bool writeConsole(HANDLE console, std::string_view utf8)
{
    const std::wstring wide = wideOf(utf8);
    constexpr std::size_t Piece = 8192;
    for (std::size_t from = 0; from < wide.size();) {
        std::size_t n = std::min(Piece, wide.size() - from);
        if (from + n < wide.size() && wide[from + n - 1] >= 0xD800 && wide[from + n - 1] <= 0xDBFF)
            --n;
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + from, DWORD(n), &written, nullptr) || written == 0)
            return false;
        from += written;
    }
    return true;
}

// Anything but a console gets the bytes as they are: UTF-8, LF line ends.
DWORD writeFile(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD n = DWORD(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), n, &written, nullptr))
            return GetLastError();
        bytes.remove_prefix(written);
    }
    return ERROR_SUCCESS;
}

bool isOpen(HANDLE handle)
{
    return handle && handle != INVALID_HANDLE_VALUE;
}

// A program started with no standard handles, as some launchers start one,
// still writes to the console it runs in, if it has one.
HANDLE outputHandle(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    if (isOpen(handle))
        return handle;
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

} // namespace

struct SystemConsole::Handles
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = outputHandle(STD_OUTPUT_HANDLE);
    HANDLE err = outputHandle(STD_ERROR_HANDLE);
    bool inConsole = isConsole(in);
    bool outConsole = isConsole(out);
    bool errConsole = isConsole(err);
    std::string typed;         // read from the console, as UTF-8, not yet handed out
    wchar_t highSurrogate = 0; // the first half of a pair whose second half is still to come
    bool typedEnd = false;
};

SystemConsole::SystemConsole() : m_handles(std::make_unique<Handles>()) {}

SystemConsole::~SystemConsole() = default;

std::ptrdiff_t SystemConsole::read(char *buffer, std::size_t size, std::string &reason)
{
    Handles &h = *m_handles;
    if (!isOpen(h.in))
        return 0;
    if (!h.inConsole) {
        DWORD got = 0;
        if (ReadFile(h.in, buffer, DWORD(std::min<std::size_t>(size, 1u << 30)), &got, nullptr))
            return std::ptrdiff_t(got);
        const DWORD error = GetLastError();
        // The writing end of a pipe has closed: the input is over.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
            return 0;
        reason = reasonFor(error);
        return -1;
    }
    // Typed at a console: read as wide characters, whatever its code page.
    while (h.typed.empty() && !h.typedEnd) {
        wchar_t wide[4096];
        DWORD got = 0;
        if (!ReadConsoleW(h.in, wide, DWORD(std::size(wide)), &got, nullptr)) {
            reason = reasonFor(GetLastError());
            return -1;
        }
        std::wstring text;
        if (h.highSurrogate)
            text += h.highSurrogate;
        text.append(wide, got);
        h.highSurrogate = 0;
        if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
            h.highSurrogate = text.back();
            text.pop_back();
        }
        // Ctrl+Z at the start of a line ends what is typed, as it does for
        // the system's own console programs.
        const std::size_t end = text.find(L'\x1A');
        if (got == 0 || end != std::wstring::npos) {
            h.typedEnd = true;
            text.resize(std::min(end, text.size()));
        }
        appendUtf16(h.typed, text.data(), text.size());
    }
    const std::size_t n = std::min(size, h.typed.size());
    std::copy_n(h.typed.data(), n, buffer);
    h.typed.erase(0, n);
    return std::ptrdiff_t(n);
}

OutputResult SystemConsole::write(std::string_view bytes)
{
    const Handles &h = *m_handles;
    if (h.outConsole) {
        if (writeConsole(h.out, bytes))
            return {};
        return {OutputResult::Failed, reasonFor(GetLastError())};
    }
    const DWORD error = writeFile(h.out, bytes);
    if (error == ERROR_SUCCESS)
        return {};
    if (isClosedPipe(error))
        return {OutputResult::Closed, {}};
    return {OutputResult::Failed, reasonFor(error)};
}

void SystemConsole::writeError(std::string_view text)
{
    const Handles &h = *m_handles;
    if (h.errConsole)
        writeConsole(h.err, text);
    else if (isOpen(h.err))
        writeFile(h.err, text);
}

std::vector<std::string> commandLineArguments(int, char *[])
{
    // The C runtime's argv has been through the code page, which has no
    // letter for much of what a user may type.
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 1; i < count; ++i) {
        std::string argument;
        appendUtf16(argument, wide[i], wcslen(wide[i]));
        arguments.push_back(std::move(argument));
    }
    LocalFree(wide);
    return arguments;
}

} // namespace kvt::cli
