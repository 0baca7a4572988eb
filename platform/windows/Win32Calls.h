#pragma once

// The Windows calls behind the services, declared with plain types. Only Win32Calls.cpp sees
// <windows.h>: its names (DWORD, BOOL, HWND, the A/W macros) clash with the program's own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win32 {

using Handle = void*;

std::uint32_t lastError();

// kernel32
std::uint32_t getTickCount();
void sleep(std::uint32_t milliseconds);
bool beep(std::uint32_t frequency, std::uint32_t duration);
struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint32_t platformId = 0;
    std::string servicePack;
};
std::optional<Version> getVersionEx();

// advapi32, user32's ExitWindowsEx
bool openProcessToken(std::uint32_t desiredAccess, std::uintptr_t* token);
void closeHandle(std::uintptr_t handle);
struct Luid {
    std::uint32_t lowPart = 0;
    std::int32_t highPart = 0;
};
bool lookupPrivilegeValue(const char* systemName, const char* name, Luid* luid);
// Adjusts one privilege, without asking for the previous state. It succeeds even when the
// privilege is not held: lastError() is then ERROR_NOT_ALL_ASSIGNED (1300) instead of 0.
bool adjustTokenPrivilege(std::uintptr_t token, bool disableAll, Luid luid,
                          std::uint32_t attributes);
bool exitWindowsEx(unsigned flags, std::uint32_t reason);

// kernel32's power requests, of the system-required kind; the request is closed with closeHandle.
bool powerCreateRequest(const std::wstring& reason, std::uintptr_t* request);
bool powerSetSystemRequired(std::uintptr_t request);
bool powerClearSystemRequired(std::uintptr_t request);

// kernel32's waitable timer and execution state. The timer is a manual-reset one, closed with
// closeHandle; 0 when it cannot be made. Its due time is absolute, in milliseconds since the Unix
// epoch; `canResume` is false when the system cannot resume from sleep for it (the timer is set
// all the same).
std::uintptr_t createWaitableTimer();
bool setWaitableTimer(std::uintptr_t timer, std::int64_t dueMsSinceEpoch, bool* canResume);
bool cancelWaitableTimer(std::uintptr_t timer);
std::uint32_t setThreadExecutionState(std::uint32_t flags);

// shell32
bool shellExecute(Handle owner, const std::wstring& operation, const std::wstring& file,
                  const std::wstring& parameters, const std::wstring& directory, int showCommand);
struct NotifyIconRecord {
    Handle window = nullptr;
    unsigned id = 0;
    unsigned flags = 0;
    unsigned callbackMessage = 0;
    Handle icon = nullptr;
    std::wstring tip;
};
// Sends the first version of the record, as the program fills it.
bool shellNotifyIcon(std::uint32_t message, const NotifyIconRecord& record);

// winmm
bool playSound(const std::wstring& soundName, unsigned flags);

// user32: dialogs and windows
int messageBox(Handle owner, const std::wstring& text, const std::wstring& caption, unsigned type);
struct OpenFileName {
    Handle owner = nullptr;
    std::wstring title;
    std::wstring filterName;
    std::wstring filterPattern;
    std::wstring initialDir;
    bool fileMustExist = false;
};
std::optional<std::wstring> getOpenFileName(const OpenFileName& request);
// The flags the program's open dialog is shown with.
std::uint32_t openFileNameFlags(bool fileMustExist);
// The first top-level window of the class, or null.
Handle findWindowOfClass(const std::wstring& className);
std::uint32_t windowProcessId(Handle window);
std::uint32_t currentProcessId();
bool allowSetForegroundWindow(std::uint32_t processId);
bool setForegroundWindow(Handle window);
Handle foregroundWindow();
bool postMessage(Handle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
// Takes one waiting message of that number for the window off the thread's queue, if any.
bool peekMessage(Handle window, unsigned message);
unsigned registerWindowMessage(const std::wstring& name);
bool allowMessageFrom(Handle window, unsigned message);
// Whether the shell's taskbar, which holds the notification area, is there.
bool notificationAreaPresent();

// kernel32: a named mutex (closed with closeHandle); 0 when it could not be made.
std::uintptr_t createMutex(const std::wstring& name, bool* alreadyExists);
// The console of the process that started this one, for a program of the GUI subsystem.
bool attachParentConsole();
// Writes to the console (the standard output's, else the attached one) as UTF-16, which no code
// page changes.
bool writeConsole(const std::wstring& text);
// What the process was given as its standard output.
enum class StandardOutput { None, Console, FileOrPipe };
StandardOutput standardOutput();
void flashWindow(Handle window, bool invert);
void flashWindowEx(Handle window, std::uint32_t flags, unsigned count, std::uint32_t timeout);

// A hidden window of our own whose messages go to the receiver, from the thread's message loop.
using MessageReceiver = void (*)(void* context, unsigned message, std::uintptr_t wParam,
                                 std::intptr_t lParam);
Handle createMessageWindow(const std::wstring& className, MessageReceiver receiver, void* context);
void destroyWindow(Handle window);

// An icon from 32-bit ARGB pixels (not premultiplied), rows top to bottom.
Handle createIcon(int width, int height, const std::uint32_t* argbPixels);
// The icon's AND mask: every bit defined, all of them zero.
std::vector<std::uint8_t> iconMaskBits(int width, int height);
void destroyIcon(Handle icon);
int smallIconSize();

} // namespace win32
