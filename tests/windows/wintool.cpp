// What a test needs of Windows beside the program: the shell's side of the notification area
// (an icon taken away, Explorer's "TaskbarCreated" broadcast, a shell that refuses icons), another
// program's window with the program's title, and the state of the program's window.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After <windows.h>.
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::wstring wide(const char* text)
{
    std::wstring result;
    for (const char* c = text; *c; ++c)
        result.push_back(static_cast<unsigned char>(*c));
    return result;
}

LRESULT CALLBACK refusingShell(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The shell's answer to every notification-area request: refused.
    if (message == WM_COPYDATA)
        return FALSE;
    return DefWindowProcW(window, message, wParam, lParam);
}

int runWindow(const wchar_t* className, const wchar_t* title, WNDPROC procedure, bool visible)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    HWND window =
        CreateWindowExW(0, className, title, visible ? WS_OVERLAPPEDWINDOW | WS_VISIBLE : WS_POPUP,
                        50, 50, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return 1;
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    std::puts("ready");
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

BOOL CALLBACK findMainWindow(HWND window, LPARAM context)
{
    wchar_t title[64] = {};
    wchar_t className[64] = {};
    GetWindowTextW(window, title, 64);
    GetClassNameW(window, className, 64);
    // Qt's window classes are named "Qt<version>QWindow..."; a folder window has its own.
    if (std::wcscmp(title, L"Zumbeta") == 0 && std::wcsncmp(className, L"Qt", 2) == 0) {
        *reinterpret_cast<HWND*>(context) = window;
        return FALSE;
    }
    return TRUE;
}

// The program's main window: the Qt window titled "Zumbeta".
HWND programWindow()
{
    HWND found = nullptr;
    EnumWindows(findMainWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "delete-icon") {
        // What Explorer's end does to every icon.
        NOTIFYICONDATAW data{};
        data.cbSize = NOTIFYICONDATAW_V1_SIZE;
        data.hWnd = FindWindowExW(nullptr, nullptr, L"ZumbetaNotifyWindow", nullptr);
        // The class of earlier builds, so the case also runs against them.
        if (!data.hWnd)
            data.hWnd = FindWindowExW(nullptr, nullptr, L"ZumbetaMessageWindow", nullptr);
        data.uID = 0;
        return data.hWnd && Shell_NotifyIconW(NIM_DELETE, &data) ? 0 : 1;
    }
    if (command == "taskbar-created") {
        // What a new Explorer sends to every top-level window.
        const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
        return SendNotifyMessageW(HWND_BROADCAST, message, 0, 0) ? 0 : 1;
    }
    if (command == "refuse-icons")
        return runWindow(L"Shell_TrayWnd", L"", refusingShell, false);
    if (command == "foreign-window" && argc > 2) {
        // A File Explorer folder window named like the program.
        const std::wstring title = wide(argv[2]);
        return runWindow(L"CabinetWClass", title.c_str(), DefWindowProcW, true);
    }
    if (command == "minimize") {
        HWND window = programWindow();
        return window && ShowWindow(window, SW_MINIMIZE) >= 0 ? 0 : 1;
    }
    if (command == "window-state") {
        HWND window = programWindow();
        if (!window)
            std::puts("none");
        else if (!IsWindowVisible(window))
            std::puts("hidden");
        else if (IsIconic(window))
            std::puts("minimized");
        else
            std::puts(GetForegroundWindow() == window ? "foreground" : "shown");
        return 0;
    }
    std::fprintf(stderr, "usage: wintool delete-icon | taskbar-created | refuse-icons | "
                         "foreign-window TITLE | minimize | window-state\n");
    return 2;
}
