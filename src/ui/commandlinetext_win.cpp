#include "kvtconfig.h"
#include "ui/commandlinetext.h"

#include <qt_windows.h>
#include <shellapi.h>

#include <algorithm>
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

// A message box that shows its text line for line. Windows' own box wraps a
// line at a width of its choosing and breaks up the help's table of options;
// this one is as wide as the longest line, in the message font at the
// monitor's scale (the program is per-monitor DPI aware), and follows a move
// to a monitor of another scale.
class TextBox
{
public:
    TextBox(const QString &text, bool answer) : m_text(text), m_answer(answer) {}

    void exec()
    {
        // An empty template: the box makes its controls itself, at its scale.
        struct alignas(4) Template
        {
            DLGTEMPLATE dialog;
            WORD menu, windowClass, title;
        } box{};
        box.dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;
        box.dialog.dwExtendedStyle = WS_EX_DLGMODALFRAME;
        MessageBeep(m_answer ? MB_ICONINFORMATION : MB_ICONERROR);
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &box.dialog, nullptr, procedure,
                                reinterpret_cast<LPARAM>(this));
    }

private:
    static INT_PTR CALLBACK procedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_INITDIALOG)
            SetWindowLongPtrW(box, DWLP_USER, lParam);
        auto *self = reinterpret_cast<TextBox *>(GetWindowLongPtrW(box, DWLP_USER));
        if (!self)
            return FALSE;
        switch (message) {
        case WM_INITDIALOG:
            self->create(box);
            return FALSE; // the focus is on OK
        case WM_DPICHANGED:
            self->layOut(box, reinterpret_cast<const RECT *>(lParam));
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
                EndDialog(box, IDOK);
            return TRUE;
        case WM_DESTROY:
            if (self->m_font)
                DeleteObject(self->m_font);
            return FALSE;
        default:
            return FALSE;
        }
    }

    void create(HWND box)
    {
        SetWindowTextW(box, L"" KVT_TITLE);
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        m_icon = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0, 0, 0, box, nullptr,
                                 instance, nullptr);
        // Never wrapped: the box is made wide enough instead.
        m_label = CreateWindowExW(0, L"STATIC", reinterpret_cast<const wchar_t *>(m_text.utf16()),
                                  WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 0, 0, 0, box, nullptr,
                                  instance, nullptr);
        m_ok = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0,
                               box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), instance, nullptr);
        layOut(box, nullptr);
        SetFocus(m_ok);
    }

    // Sizes and places everything for the box's scale; centred on its
    // monitor, or at `suggested` after a change of scale.
    void layOut(HWND box, const RECT *suggested)
    {
        const UINT dpi = GetDpiForWindow(box);
        const auto px = [dpi](int at96) { return MulDiv(at96, int(dpi), 96); };
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
        if (m_font)
            DeleteObject(m_font);
        m_font = CreateFontIndirectW(&metrics.lfMessageFont);

        RECT text{};
        HDC dc = GetDC(box);
        const HGDIOBJ old = SelectObject(dc, m_font);
        DrawTextW(dc, reinterpret_cast<const wchar_t *>(m_text.utf16()), int(m_text.size()), &text,
                  DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(box, dc);

        const int margin = px(12), iconSize = px(32), buttonWidth = px(88), buttonHeight = px(26);
        const int textLeft = margin + iconSize + margin;
        const int contentHeight = std::max(iconSize, int(text.bottom));
        const int width = std::max(textLeft + int(text.right) + margin, margin + buttonWidth + margin);
        const int height = margin + contentHeight + margin + buttonHeight + margin;

        const auto icon = static_cast<HICON>(
            LoadImageW(nullptr, m_answer ? IDI_INFORMATION : IDI_ERROR, IMAGE_ICON, iconSize, iconSize, LR_SHARED));
        SendMessageW(m_icon, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        SetWindowPos(m_icon, nullptr, margin, margin, iconSize, iconSize, SWP_NOZORDER | SWP_NOACTIVATE);
        for (HWND control : {m_label, m_ok})
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        SetWindowPos(m_label, nullptr, textLeft, margin + (contentHeight - int(text.bottom)) / 2, int(text.right),
                     int(text.bottom), SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(m_ok, nullptr, width - margin - buttonWidth, height - margin - buttonHeight, buttonWidth,
                     buttonHeight, SWP_NOZORDER | SWP_NOACTIVATE);

        RECT frame{0, 0, width, height};
        AdjustWindowRectExForDpi(&frame, DWORD(GetWindowLongW(box, GWL_STYLE)), FALSE,
                                 DWORD(GetWindowLongW(box, GWL_EXSTYLE)), dpi);
        const int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
        int x = 0, y = 0;
        if (suggested) {
            x = suggested->left;
            y = suggested->top;
        } else {
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTOPRIMARY), &monitor);
            const RECT &work = monitor.rcWork;
            x = std::max(int(work.left), int(work.left + work.right - frameWidth) / 2);
            y = std::max(int(work.top), int(work.top + work.bottom - frameHeight) / 2);
        }
        SetWindowPos(box, nullptr, x, y, frameWidth, frameHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(box, nullptr, TRUE);
    }

    const QString m_text;
    const bool m_answer;
    HWND m_icon = nullptr;
    HWND m_label = nullptr;
    HWND m_ok = nullptr;
    HFONT m_font = nullptr;
};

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
    TextBox(text.trimmed(), answer).exec();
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
