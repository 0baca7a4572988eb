/*
 * Forwards timing, version and tone calls to the win32 wrappers and translates their results into
 * the records and BOOL values of the Kernel interface. GetVersionEx writes to the caller's record
 * only after the size check and the query have both succeeded, so a FALSE result leaves it
 * untouched.
 */
#include "platform/windows/WindowsKernel.h"

#include "platform/windows/Win32Calls.h"

#include <algorithm>
#include <cstring>

DWORD WindowsKernel::GetTickCount()
{
    return win32::getTickCount();
}

void WindowsKernel::Sleep(DWORD milliseconds)
{
    win32::sleep(milliseconds);
}

BOOL WindowsKernel::GetVersionEx(OSVERSIONINFO* info)
{
    // The system refuses a record whose size field is not its own, and so does this.
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFO))
        return FALSE;
    const std::optional<win32::Version> version = win32::getVersionEx();
    if (!version)
        return FALSE;
    info->dwMajorVersion = version->major;
    info->dwMinorVersion = version->minor;
    info->dwBuildNumber = version->build;
    info->dwPlatformId = version->platformId;
    // Clearing first and copying at most one character less than the field holds keeps the text
    // zero-terminated even when it is cut.
    std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
    std::copy_n(version->servicePack.begin(),
                std::min(version->servicePack.size(), sizeof(info->szCSDVersion) - 1),
                info->szCSDVersion);
    return TRUE;
}

BOOL WindowsKernel::Beep(DWORD frequency, DWORD duration)
{
    return win32::beep(frequency, duration) ? TRUE : FALSE;
}
