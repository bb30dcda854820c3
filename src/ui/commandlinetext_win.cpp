#include "kvtconfig.h"
#include "ui/commandlinetext.h"

#include <qt_windows.h>
#include <shellapi.h>

#include <cstdio>

namespace kvt {

namespace {

bool leadsSomewhere(HANDLE handle)
{
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Writes to a console from the start of a line: the prompt of the console
// that started this program is usually back before the program gets here.
void writeToConsole(HANDLE console, const QString &text)
{
    QString shown = text;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(console, &info) && info.dwCursorPosition.X != 0)
        shown.prepend(u'\n');
    DWORD written = 0;
    WriteConsoleW(console, reinterpret_cast<const wchar_t *>(shown.utf16()), DWORD(shown.size()), &written, nullptr);
}

} // namespace

void showCommandLineText(const QString &text, CommandLineText kind)
{
    const bool answer = kind == CommandLineText::Answer;
    // Redirected to a file or a pipe, or a console handed over: the C
    // runtime's stream is bound to it.
    if (HANDLE handle = GetStdHandle(answer ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); leadsSomewhere(handle)) {
        DWORD mode = 0;
        if (GetConsoleMode(handle, &mode)) {
            writeToConsole(handle, text);
        } else {
            std::FILE *stream = answer ? stdout : stderr;
            std::fputs(qPrintable(text), stream);
            std::fflush(stream);
        }
        return;
    }
    // Started from a console without redirection. A process that has the
    // console already (Wine gives a program its parent's) is refused as
    // "access denied", and can write to it all the same.
    if (AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            writeToConsole(console, text);
            CloseHandle(console);
            return;
        }
    }
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(text.trimmed().utf16()), L"" KVT_TITLE,
                MB_OK | (answer ? MB_ICONINFORMATION : MB_ICONERROR));
}

QStringList commandLineArguments(int, char *[])
{
    QStringList arguments;
    int count = 0;
    if (LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) {
            const QString argument = QString::fromWCharArray(wide[i]);
            arguments << (i > 0 && argument == QLatin1String("/?") ? QStringLiteral("--help") : argument);
        }
        LocalFree(wide);
    }
    return arguments;
}

} // namespace kvt
