// kvt_window_tool: what the installer check needs to know of Wine's windows
// and processes, and cannot learn from the X server.
//
//   kvt_window_tool activate XID
//       makes the Wine window drawn in X window XID the active one (the one
//       that gets the keys) and waits until it is
//   kvt_window_tool list
//       one line per visible top-level window
//   kvt_window_tool controls XID
//       one line per visible control in the window drawn in X window XID,
//       once its program waits for input: its class, "checked" for a ticked
//       box, and its text
//   kvt_window_tool hold
//       waits until a window can be made (Wine's desktop is up), says
//       "ready", and holds the prefix's desktop and server until its standard
//       input ends: programs started meanwhile find both running
//   kvt_window_tool run console|detached TIMEOUT_S PROGRAM [ARGUMENT...]
//       starts PROGRAM as a GUI program is started from a console window
//       ("console": this tool's own new console, no standard handles) or
//       from the desktop ("detached": no console, no standard handles); reads
//       the first window it opens ("window: " caption, "text: " each text of
//       it, "layout: " whether the text fits its control unwrapped) and
//       presses its OK button; then prints what reached the console
//       ("console: " each line) and "exit: " the exit status
//
// Without a window manager, an X window that has the keyboard focus may still
// be inactive for Wine (Wine's activation follows the window manager), and
// Wine then sends the keys nowhere. Exit status 0 on success, 1 on failure
// (the windows are listed), 2 on bad usage.

#include <windows.h>

#include <shellscalingapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Wine keeps the X window of each top-level window in this window property.
const wchar_t WholeWindowProperty[] = L"__wine_x11_whole_window";
const DWORD ActivateTimeoutMs = 20000;

std::string utf8(const std::wstring &text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

// Each line is written whole, in UTF-8, to this tool's standard output.
HANDLE output = INVALID_HANDLE_VALUE;

void say(const std::string &line)
{
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// One line of a text that may hold line breaks.
std::string oneLine(std::string text)
{
    for (char &c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

// Asked of the window itself: GetWindowText does not ask another process's
// controls, and an edit field of one reads empty.
std::wstring windowText(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             5000, &copied))
        return {};
    text.resize(std::min<std::size_t>(copied, length));
    return text;
}

unsigned long xWindowOf(HWND window)
{
    return static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(GetPropW(window, WholeWindowProperty)));
}

std::string describe(HWND window)
{
    if (!window)
        return "none";
    wchar_t windowClass[256] = L"";
    GetClassNameW(window, windowClass, 256);
    char line[128];
    std::snprintf(line, sizeof line, "X window 0x%lx, \"", xWindowOf(window));
    std::string out = line;
    out += oneLine(utf8(windowText(window)));
    out += "\", class ";
    out += utf8(windowClass);
    out += IsWindowEnabled(window) ? "" : ", disabled";
    out += IsWindowVisible(window) ? "" : ", hidden";
    return out;
}

void listWindows()
{
    say("Wine's visible windows (active: " + describe(GetForegroundWindow()) + "):");
    EnumWindows(
        [](HWND window, LPARAM) -> BOOL {
            if (IsWindowVisible(window))
                say("  " + describe(window) + (window == GetForegroundWindow() ? " (active)" : ""));
            return TRUE;
        },
        0);
}

// The top-level window drawn in X window `xWindow`, or null (then listed).
HWND windowIn(unsigned long xWindow)
{
    struct Search
    {
        unsigned long xWindow;
        HWND found;
    } search{xWindow, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto *search = reinterpret_cast<Search *>(param);
            if (xWindowOf(window) != search->xWindow)
                return TRUE;
            search->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        char line[96];
        std::snprintf(line, sizeof line, "no Wine window is drawn in X window 0x%lx", xWindow);
        say(line);
        listWindows();
    }
    return search.found;
}

// --- activate ----------------------------------------------------------------

int activate(unsigned long xWindow)
{
    HWND window = windowIn(xWindow);
    if (!window)
        return 1;
    const DWORD start = GetTickCount();
    while (GetForegroundWindow() != window) {
        // A window under a modal dialog is disabled, and never becomes active.
        if (GetTickCount() - start > ActivateTimeoutMs || !IsWindowEnabled(window)) {
            say(describe(window) + " did not become active within " + std::to_string(GetTickCount() - start) + " ms");
            listWindows();
            return 1;
        }
        SetForegroundWindow(window);
        Sleep(20);
    }
    return 0;
}

// --- controls ----------------------------------------------------------------

int listControls(unsigned long xWindow)
{
    HWND window = windowIn(xWindow);
    if (!window)
        return 1;
    // Read once the window's program waits for input, so not in the middle
    // of putting up its texts.
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId)) {
        WaitForInputIdle(process, ActivateTimeoutMs);
        CloseHandle(process);
    }
    EnumChildWindows(
        window,
        [](HWND control, LPARAM) -> BOOL {
            if (!IsWindowVisible(control))
                return TRUE;
            wchar_t controlClass[64] = L"";
            GetClassNameW(control, controlClass, 64);
            const bool box =
                _wcsicmp(controlClass, L"Button") == 0 && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
            say("control: " + utf8(controlClass) + (box ? " checked" : "") + " " + oneLine(utf8(windowText(control))));
            return TRUE;
        },
        0);
    return 0;
}

// --- hold --------------------------------------------------------------------

const DWORD HoldTimeoutMs = 180000;

// Whether a window can be made. Each try is a thread of its own: a thread
// that found no desktop keeps that answer.
DWORD WINAPI tryWindow(void *)
{
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!probe)
        return 0;
    DestroyWindow(probe);
    return 1;
}

int hold()
{
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD made = 0;
        if (HANDLE thread = CreateThread(nullptr, 0, tryWindow, nullptr, 0, nullptr)) {
            WaitForSingleObject(thread, INFINITE);
            GetExitCodeThread(thread, &made);
            CloseHandle(thread);
        }
        if (made)
            break;
        if (GetTickCount() - start > HoldTimeoutMs) {
            say("no window could be made within " + std::to_string(HoldTimeoutMs / 1000) + " s");
            return 1;
        }
        Sleep(200);
    }
    say("ready");
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[256];
    DWORD read = 0;
    while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    }
    return 0;
}

// --- run ---------------------------------------------------------------------

// A command line from which the program's C runtime gets these arguments back.
std::wstring quoted(const std::wstring &argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

struct ProcessWindow
{
    DWORD processId;
    HWND found;
};

HWND visibleWindowOf(DWORD processId)
{
    ProcessWindow search{processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto *search = reinterpret_cast<ProcessWindow *>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != search->processId || !IsWindowVisible(window))
                return TRUE;
            search->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Whether a text control shows its text whole, with no line wrapped: the
// text measured in the message font at the monitor's scale, the font a
// message box writes in, against the control's size. This tool is
// per-monitor DPI aware (its manifest), so both are in pixels.
std::string layoutOf(HWND control, const std::wstring &text)
{
    // The scale of the monitor the window is on: Wine answers 96 when asked
    // for the scale of another process's window.
    UINT dpi = 96, dpiY = 96;
    GetDpiForMonitor(MonitorFromWindow(control, MONITOR_DEFAULTTOPRIMARY), MDT_EFFECTIVE_DPI, &dpi, &dpiY);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    RECT needed{};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    RECT has{};
    GetClientRect(control, &has);
    const bool fits = needed.right <= has.right && needed.bottom <= has.bottom;
    char line[160];
    std::snprintf(line, sizeof line, "%s at %u dpi: needs %ldx%ld, has %ldx%ld", fits ? "fits" : "does not fit", dpi,
                  needed.right, needed.bottom, has.right, has.bottom);
    return line;
}

// Reports the window's caption and texts, then presses its OK button (or
// closes it when it has none).
void answerWindow(HWND window)
{
    say("window: " + oneLine(utf8(windowText(window))));
    HWND ok = nullptr;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t childClass[64] = L"";
        GetClassNameW(child, childClass, 64);
        if (_wcsicmp(childClass, L"Button") == 0) {
            if (GetDlgCtrlID(child) == IDOK)
                ok = child;
            continue;
        }
        const std::wstring text = windowText(child);
        if (!text.empty()) {
            say("text: " + oneLine(utf8(text)));
            say("layout: " + layoutOf(child, text));
        }
    }
    if (ok)
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    else
        PostMessageW(window, WM_CLOSE, 0, 0);
}

void reportConsole()
{
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) {
        say("console: (cannot be read)");
        return;
    }
    const SHORT width = info.dwSize.X;
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        std::wstring line(width, L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, line.data(), width, COORD{0, y}, &read);
        line.resize(read);
        while (!line.empty() && line.back() == L' ')
            line.pop_back();
        if (!line.empty() || y < info.dwCursorPosition.Y)
            say("console: " + utf8(line));
    }
    CloseHandle(console);
}

int run(bool withConsole, DWORD timeoutMs, const std::vector<std::wstring> &command)
{
    if (withConsole) {
        FreeConsole();
        if (!AllocConsole()) {
            say("no console could be made: error " + std::to_string(GetLastError()));
            return 1;
        }
    }
    std::wstring commandLine;
    for (const std::wstring &argument : command)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(argument);
    // Standard handles given, and none: a program started by a double click,
    // or typed at a console prompt without redirection, has none to write to.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(command.front().c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        withConsole ? 0 : DETACHED_PROCESS, nullptr, nullptr, &startup, &process)) {
        say("the program could not be started: error " + std::to_string(GetLastError()));
        return 1;
    }
    CloseHandle(process.hThread);
    const DWORD start = GetTickCount();
    bool answered = false;
    DWORD status = WAIT_TIMEOUT;
    while ((status = WaitForSingleObject(process.hProcess, 50)) == WAIT_TIMEOUT) {
        if (GetTickCount() - start > timeoutMs) {
            say("the program did not end within " + std::to_string(timeoutMs / 1000) + " s");
            listWindows();
            TerminateProcess(process.hProcess, 255);
            CloseHandle(process.hProcess);
            return 1;
        }
        if (answered)
            continue;
        if (HWND window = visibleWindowOf(process.dwProcessId)) {
            answerWindow(window);
            answered = true;
        }
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    if (withConsole)
        reportConsole();
    say("exit: " + std::to_string(exitCode));
    return 0;
}

int execute(DWORD timeoutMs, const std::wstring &program, const std::wstring &arguments)
{
    std::wstring commandLine = quoted(program) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        say("the program could not be started: error " + std::to_string(GetLastError()));
        return 1;
    }
    CloseHandle(process.hThread);
    const bool ended = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    if (!ended) {
        say("the program did not end within " + std::to_string(timeoutMs / 1000) + " s");
        return 1;
    }
    say("exit: " + std::to_string(exitCode));
    return 0;
}

} // namespace

int main()
{
    output = GetStdHandle(STD_OUTPUT_HANDLE);
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> arguments(argv + 1, argv + argc);
    LocalFree(argv);

    if (arguments.size() == 1 && arguments[0] == L"list") {
        listWindows();
        return 0;
    }
    if (arguments.size() == 1 && arguments[0] == L"hold")
        return hold();
    if (arguments.size() == 2 && (arguments[0] == L"activate" || arguments[0] == L"controls")) {
        wchar_t *end = nullptr;
        const unsigned long xWindow = std::wcstoul(arguments[1].c_str(), &end, 0);
        if (end != arguments[1].c_str() && *end == L'\0')
            return arguments[0] == L"activate" ? activate(xWindow) : listControls(xWindow);
    }
    if (arguments.size() >= 4 && arguments[0] == L"run" &&
        (arguments[1] == L"console" || arguments[1] == L"detached")) {
        const unsigned long seconds = std::wcstoul(arguments[2].c_str(), nullptr, 10);
        if (seconds > 0)
            return run(arguments[1] == L"console", seconds * 1000,
                       std::vector<std::wstring>(arguments.begin() + 3, arguments.end()));
    }
    if (arguments.size() == 4 && arguments[0] == L"exec") {
        const unsigned long seconds = std::wcstoul(arguments[1].c_str(), nullptr, 10);
        if (seconds > 0)
            return execute(seconds * 1000, arguments[2], arguments[3]);
    }
    std::fputs("usage: kvt_window_tool activate XID | list | controls XID | hold\n"
               "       kvt_window_tool run console|detached TIMEOUT_S PROGRAM [ARGUMENT...]\n"
               "       kvt_window_tool exec TIMEOUT_S PROGRAM ARGUMENTS\n",
               stderr);
    return 2;
}
