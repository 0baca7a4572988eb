/*
 * Wraps the Windows calls so that callers see plain types: handles become integers or void
 * pointers, BOOL becomes bool, and failure becomes false, null, 0 or an empty optional. Most
 * wrappers are stateless and leave the reason for a failure in the thread's last error, which
 * lastError reads. The hidden windows are the exception: createMessageWindow ties a receiver to a
 * window, messageWindowProc passes selected messages to it, and destroyWindow ends both. Handles
 * and icons that are handed out belong to the caller, who gives them back through closeHandle or
 * destroyIcon.
 */
#include "platform/windows/Win32Calls.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The headers below need <windows.h> first.
#include <commdlg.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

namespace win32 {

namespace {

// For optional texts, where Windows takes null as "not given" but an empty string as a value. The
// pointer is good only as long as the string passed in.
const wchar_t* orNull(const std::wstring& text)
{
    return text.empty() ? nullptr : text.c_str();
}

// Belongs to one hidden window: reached through the window's user data and deleted with the
// window.
struct MessageTarget {
    MessageReceiver receiver;
    void* context;
};

// WM_NCCREATE brings the target from CreateWindowExW and stores it in the window. A message that
// comes before it finds null and gets only the default handling.
LRESULT CALLBACK messageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* target = reinterpret_cast<MessageTarget*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        // Cleared before the delete, so that a later message would find null and not a freed
        // record.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete target;
    } else if (target && message >= WM_USER) {
        // Only the messages of the program's own range carry anything for the receiver...
        target->receiver(target->context, message, wParam, lParam);
        // Registered messages such as "TaskbarCreated" have numbers from 0xC000 up, so they take
        // this branch too and skip the default handling.
        return 0;
    } else if (target && (message == WM_TIMECHANGE || message == WM_POWERBROADCAST)) {
        // ...and the system's broadcasts of clock changes and power events, which the system
        // itself answers as well.
        target->receiver(target->context, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Each kind of hidden window has a class of its own, so a later copy finds the running copy's
// instance window by its class and no other program's window by its title.
bool registerMessageWindowClass(const wchar_t* className)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = messageWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    // A class outlives its windows, so a second window of the same kind finds it registered
    // already, which counts as success.
    return RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace

// Later calls on the same thread may overwrite the value, so read it directly after the wrapper
// that failed.
std::uint32_t lastError()
{
    return GetLastError();
}

// Milliseconds since the system started, wrapping to 0 after about 49.7 days. Unsigned subtraction
// of two readings stays right across one wrap.
std::uint32_t getTickCount()
{
    return GetTickCount();
}

void sleep(std::uint32_t milliseconds)
{
    Sleep(milliseconds);
}

// Returns only when the tone has ended, so the duration is also how long the calling thread is
// blocked.
bool beep(std::uint32_t frequency, std::uint32_t duration)
{
    return Beep(frequency, duration) != FALSE;
}

// The answer depends on the program's manifest: from Windows 8.1 on, a system that the manifest
// does not name is reported as an older one.
std::optional<Version> getVersionEx()
{
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExW(&info))
        return std::nullopt;
    Version version;
    version.major = info.dwMajorVersion;
    version.minor = info.dwMinorVersion;
    version.build = info.dwBuildNumber;
    version.platformId = info.dwPlatformId;
    // The service pack's name is plain ASCII ("Service Pack 1").
    for (const wchar_t* c = info.szCSDVersion; *c; ++c)
        version.servicePack.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    return version;
}

bool openProcessToken(std::uint32_t desiredAccess, std::uintptr_t* token)
{
    // The caller's variable is written only on success.
    HANDLE handle = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), desiredAccess, &handle))
        return false;
    *token = reinterpret_cast<std::uintptr_t>(handle);
    return true;
}

void closeHandle(std::uintptr_t handle)
{
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

bool lookupPrivilegeValue(const char* systemName, const char* name, Luid* luid)
{
    LUID found{};
    if (!LookupPrivilegeValueA(systemName, name, &found))
        return false;
    luid->lowPart = found.LowPart;
    luid->highPart = found.HighPart;
    return true;
}

bool adjustTokenPrivilege(std::uintptr_t token, bool disableAll, Luid luid,
                          std::uint32_t attributes)
{
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid.LowPart = luid.lowPart;
    privileges.Privileges[0].Luid.HighPart = luid.highPart;
    privileges.Privileges[0].Attributes = attributes;
    // The 0 and the two nulls ask for no previous state. With disableAll the system ignores the
    // record and disables all of the token's privileges.
    return AdjustTokenPrivileges(reinterpret_cast<HANDLE>(token), disableAll ? TRUE : FALSE,
                                 &privileges, 0, nullptr, nullptr) != FALSE;
}

// True means that the shutdown has been started, not that it is done: the program goes on running
// and may still be asked to close.
bool exitWindowsEx(unsigned flags, std::uint32_t reason)
{
    return ExitWindowsEx(flags, reason) != FALSE;
}

bool powerCreateRequest(const std::wstring& reason, std::uintptr_t* request)
{
    REASON_CONTEXT context{};
    context.Version = POWER_REQUEST_CONTEXT_VERSION;
    context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
    // The system only reads the string while the request is made.
    context.Reason.SimpleReasonString = const_cast<wchar_t*>(reason.c_str());
    const HANDLE handle = PowerCreateRequest(&context);
    // This call reports failure as INVALID_HANDLE_VALUE, so a test for null would miss it.
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    *request = reinterpret_cast<std::uintptr_t>(handle);
    return true;
}

// The system counts the sets on a request, so each one needs its own powerClearSystemRequired.
bool powerSetSystemRequired(std::uintptr_t request)
{
    return PowerSetRequest(reinterpret_cast<HANDLE>(request), PowerRequestSystemRequired) != FALSE;
}

bool powerClearSystemRequired(std::uintptr_t request)
{
    return PowerClearRequest(reinterpret_cast<HANDLE>(request), PowerRequestSystemRequired) !=
           FALSE;
}

std::uintptr_t createWaitableTimer()
{
    return reinterpret_cast<std::uintptr_t>(CreateWaitableTimerW(nullptr, TRUE, nullptr));
}

bool setWaitableTimer(std::uintptr_t timer, std::int64_t dueMsSinceEpoch, bool* canResume)
{
    // A positive due time is absolute: 100-ns intervals since 1601-01-01 UTC.
    constexpr std::int64_t unixEpochAsFileTime = 116444736000000000LL;
    LARGE_INTEGER due{};
    // One millisecond is 10,000 units of 100 ns, so a time 1,000 ms after the Unix epoch adds
    // 10,000,000 to the constant. A time already past expires the timer at once.
    due.QuadPart = unixEpochAsFileTime + dueMsSinceEpoch * 10000;
    // The call can succeed and still report that resume is not supported, through the last error
    // alone. A value left by an earlier call must not be mistaken for that.
    SetLastError(ERROR_SUCCESS);
    // The period 0 makes the timer expire once, and the final TRUE asks for the resume from sleep.
    const bool set =
        SetWaitableTimer(reinterpret_cast<HANDLE>(timer), &due, 0, nullptr, nullptr, TRUE) != FALSE;
    *canResume = GetLastError() != ERROR_NOT_SUPPORTED;
    return set;
}

bool cancelWaitableTimer(std::uintptr_t timer)
{
    return CancelWaitableTimer(reinterpret_cast<HANDLE>(timer)) != FALSE;
}

// Acts for the calling thread and returns its previous state, or 0 on failure.
std::uint32_t setThreadExecutionState(std::uint32_t flags)
{
    return SetThreadExecutionState(flags);
}

bool shellExecute(Handle owner, const std::wstring& operation, const std::wstring& file,
                  const std::wstring& parameters, const std::wstring& directory, int showCommand)
{
    const HINSTANCE result =
        ShellExecuteW(static_cast<HWND>(owner), orNull(operation), file.c_str(), orNull(parameters),
                      orNull(directory), showCommand);
    // Values above 32 mean success; the rest are error codes.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool shellNotifyIcon(std::uint32_t message, const NotifyIconRecord& record)
{
    NOTIFYICONDATAW data{};
    // The size tells the shell which version of the record it gets, so it reads no field beyond
    // the first version's. The zeroed record also ends the tip, since copy() writes no terminator:
    // of a 70-character tip, 63 are copied and index 63 stays zero.
    data.cbSize = NOTIFYICONDATAW_V1_SIZE;
    data.hWnd = static_cast<HWND>(record.window);
    data.uID = record.id;
    data.uFlags = record.flags;
    data.uCallbackMessage = record.callbackMessage;
    data.hIcon = static_cast<HICON>(record.icon);
    // The first version's tip holds 63 characters and the terminating zero.
    record.tip.copy(data.szTip, 63);
    return Shell_NotifyIconW(message, &data) != FALSE;
}

bool playSound(const std::wstring& soundName, unsigned flags)
{
    // An empty name is passed as null, which stops the sound that is playing.
    return sndPlaySoundW(orNull(soundName), flags) != FALSE;
}

int messageBox(Handle owner, const std::wstring& text, const std::wstring& caption, unsigned type)
{
    return MessageBoxW(static_cast<HWND>(owner), text.c_str(), caption.c_str(), type);
}

std::optional<std::wstring> getOpenFileName(const OpenFileName& request)
{
    // Name and pattern, each ended by a zero, and one more zero after the last pair.
    std::wstring filter;
    if (!request.filterPattern.empty()) {
        // The name "Sounds" with the pattern "*.wav" gives 6 + 1 + 5 + 1 characters, and the zero
        // added below makes 14. The zeros are part of the string's length, so c_str() hands over
        // all of them.
        filter = request.filterName + L'\0' + request.filterPattern + L'\0';
        filter.push_back(L'\0');
    }
    // The zero at the start leaves the dialog's name field empty. A choice too long for the buffer
    // makes the call fail.
    std::vector<wchar_t> chosen(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = static_cast<HWND>(request.owner);
    dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    dialog.lpstrInitialDir = orNull(request.initialDir);
    dialog.lpstrTitle = orNull(request.title);
    dialog.Flags = openFileNameFlags(request.fileMustExist);
    // A cancelled dialog and a failed one look the same to the caller.
    if (!GetOpenFileNameW(&dialog))
        return std::nullopt;
    return std::wstring(chosen.data());
}

std::uint32_t openFileNameFlags(bool fileMustExist)
{
    // The process's working folder stays where it was, whatever folder the person picks from.
    return OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
           OFN_NOCHANGEDIR | (fileMustExist ? OFN_FILEMUSTEXIST : 0);
}

Handle findWindowOfClass(const std::wstring& className)
{
    return FindWindowExW(nullptr, nullptr, className.c_str(), nullptr);
}

std::uint32_t windowProcessId(Handle window)
{
    // Stays 0 if the window is already gone, as the call then leaves the variable alone.
    DWORD process = 0;
    GetWindowThreadProcessId(static_cast<HWND>(window), &process);
    return process;
}

std::uint32_t currentProcessId()
{
    return GetCurrentProcessId();
}

// Works only while this process may itself take the foreground, so call it before that right is
// lost.
bool allowSetForegroundWindow(std::uint32_t processId)
{
    return AllowSetForegroundWindow(processId) != FALSE;
}

bool setForegroundWindow(Handle window)
{
    return SetForegroundWindow(static_cast<HWND>(window)) != FALSE;
}

Handle foregroundWindow()
{
    return GetForegroundWindow();
}

// True means queued, not handled: whatever the parameters refer to must still be there when the
// message is read.
bool postMessage(Handle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    return PostMessageW(static_cast<HWND>(window), message, wParam, lParam) != FALSE;
}

// The message is removed without being dispatched, so the window procedure does not see it. This
// works only on the thread that owns the window.
bool peekMessage(Handle window, unsigned message)
{
    MSG found{};
    return PeekMessageW(&found, static_cast<HWND>(window), message, message, PM_REMOVE) != FALSE;
}

// Each program that registers the same name gets the same number, which is what lets separate
// processes recognise the message.
unsigned registerWindowMessage(const std::wstring& name)
{
    return RegisterWindowMessageW(name.c_str());
}

bool allowMessageFrom(Handle window, unsigned message)
{
    // Lets the message through to a program that runs with more rights than the shell.
    return ChangeWindowMessageFilterEx(static_cast<HWND>(window), message, MSGFLT_ALLOW, nullptr) !=
           FALSE;
}

bool notificationAreaPresent()
{
    return FindWindowExW(nullptr, nullptr, L"Shell_TrayWnd", nullptr) != nullptr;
}

std::uintptr_t createMutex(const std::wstring& name, bool* alreadyExists)
{
    // Made without taking ownership. When the name exists already the call still succeeds and
    // opens that mutex, so a handle alone does not show that this process came first;
    // alreadyExists does.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    *alreadyExists = mutex && GetLastError() == ERROR_ALREADY_EXISTS;
    return reinterpret_cast<std::uintptr_t>(mutex);
}

// Fails when the process already has a console or its parent has none.
bool attachParentConsole()
{
    return AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
}

bool writeConsole(const std::wstring& text)
{
    // WriteConsoleW needs a console handle, so with the output missing or redirected the attached
    // console is opened by name, and closed again below. The standard handle belongs to the
    // process and stays open.
    const bool own = standardOutput() != StandardOutput::Console;
    const HANDLE console = own ? CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr)
                               : GetStdHandle(STD_OUTPUT_HANDLE);
    if (console == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL done =
        WriteConsoleW(console, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
    if (own)
        CloseHandle(console);
    return done != FALSE;
}

StandardOutput standardOutput()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    // A GUI program may be started with no output handle, or with a value that stands for no open
    // file; both count as None.
    if (!output || output == INVALID_HANDLE_VALUE || GetFileType(output) == FILE_TYPE_UNKNOWN)
        return StandardOutput::None;
    DWORD mode = 0;
    // Only a console handle has a mode, so failure here marks everything else, the NUL device
    // included, as FileOrPipe.
    return GetConsoleMode(output, &mode) ? StandardOutput::Console : StandardOutput::FileOrPipe;
}

void flashWindow(Handle window, bool invert)
{
    FlashWindow(static_cast<HWND>(window), invert ? TRUE : FALSE);
}

void flashWindowEx(Handle window, std::uint32_t flags, unsigned count, std::uint32_t timeout)
{
    FLASHWINFO info{};
    info.cbSize = sizeof(info);
    info.hwnd = static_cast<HWND>(window);
    info.dwFlags = flags;
    info.uCount = count;
    info.dwTimeout = timeout;
    // The result is the window's previous state, not a success.
    FlashWindowEx(&info);
}

// The calling thread owns the window and must run a message loop for posted messages to arrive.
// The context is kept as a bare pointer, so it must outlive the window.
Handle createMessageWindow(const std::wstring& className, MessageReceiver receiver, void* context)
{
    if (!registerMessageWindowClass(className.c_str()))
        return nullptr;
    auto* target = new MessageTarget{receiver, context};
    // Hidden, untitled and top-level (not message-only), so the shell's broadcasts reach it and
    // no title probe finds it.
    HWND window = CreateWindowExW(0, className.c_str(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), target);
    if (!window)
        delete target;
    return window;
}

// Must run on the thread that made the window. WM_NCDESTROY is handled before this returns, so the
// target is freed and the receiver is not called again.
void destroyWindow(Handle window)
{
    DestroyWindow(static_cast<HWND>(window));
}

// Expects width * height pixels. Returns null when a bitmap or the icon cannot be made; otherwise
// the caller owns the icon.
Handle createIcon(int width, int height, const std::uint32_t* argbPixels)
{
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height; // top-down rows
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // Gives the bitmap's own memory in bits. Rows of 32-bit pixels need no padding, so one copy
    // fills the whole picture.
    HBITMAP colour = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!colour)
        return nullptr;
    // ARGB words are the DIB's blue, green, red and alpha bytes on this little-endian system.
    std::copy(argbPixels, argbPixels + static_cast<std::size_t>(width) * height,
              static_cast<std::uint32_t*>(bits));
    // With an alpha channel the mask only has to exist, but with defined bits: all zero, "draw
    // the colour", so a shell that ignores alpha shows the picture and not noise.
    const std::vector<std::uint8_t> maskBits = iconMaskBits(width, height);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, maskBits.data());
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
    // The icon holds copies of both bitmaps, so they are deleted whether or not it was made.
    DeleteObject(colour);
    if (mask)
        DeleteObject(mask);
    return icon;
}

// A width of 20 needs (20 + 15) / 16 = 2 words, or 4 bytes a row, so 20 rows take 80 bytes. A
// width of 16 fits one word, or 2 bytes a row.
std::vector<std::uint8_t> iconMaskBits(int width, int height)
{
    // A monochrome bitmap's rows are padded to whole 16-bit words.
    const std::size_t stride = ((static_cast<std::size_t>(width) + 15) / 16) * 2;
    return std::vector<std::uint8_t>(stride * static_cast<std::size_t>(height), 0);
}

void destroyIcon(Handle icon)
{
    DestroyIcon(static_cast<HICON>(icon));
}

int smallIconSize()
{
    return GetSystemMetrics(SM_CXSMICON);
}

} // namespace win32
