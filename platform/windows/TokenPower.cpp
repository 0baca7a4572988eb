/*
 * Carries the privilege and shutdown calls to the Win32 wrappers, turning the program's records
 * into theirs and logging the system's error when a call fails. To gain a privilege, a caller
 * opens the token, looks up the privilege's number and adjusts the token with it before asking for
 * the exit. The object keeps each token it opened and closes it on destruction, so callers must
 * not close one themselves.
 */
#include "platform/windows/TokenPower.h"

#include "platform/windows/Logging.h"
#include "platform/windows/Win32Calls.h"

TokenPower::~TokenPower()
{
    for (HANDLE token : m_tokens)
        win32::closeHandle(token);
}

BOOL TokenPower::OpenProcessToken(DWORD desiredAccess, HANDLE* token)
{
    if (!token)
        return FALSE;
    if (!win32::openProcessToken(desiredAccess, token)) {
        qCWarning(windowsPowerLog, "OpenProcessToken failed: error %u", win32::lastError());
        return FALSE;
    }
    m_tokens.push_back(*token);
    return TRUE;
}

BOOL TokenPower::LookupPrivilegeValue(const char* systemName, const char* name, LUID* luid)
{
    win32::Luid found;
    if (!name || !luid || !win32::lookupPrivilegeValue(systemName, name, &found)) {
        qCWarning(windowsPowerLog, "LookupPrivilegeValue(%s) failed: error %u", name ? name : "",
                  win32::lastError());
        return FALSE;
    }
    luid->LowPart = found.lowPart;
    luid->HighPart = found.highPart;
    return TRUE;
}

BOOL TokenPower::AdjustTokenPrivileges(HANDLE token, BOOL disableAllPrivileges,
                                       const TOKEN_PRIVILEGES& newState)
{
    // The program adjusts one privilege at a time, the only form the record here holds.
    if (newState.PrivilegeCount != 1)
        return FALSE;
    const LUID_AND_ATTRIBUTES& privilege = newState.Privileges[0];
    const bool adjusted = win32::adjustTokenPrivilege(
        token, disableAllPrivileges != FALSE, {privilege.Luid.LowPart, privilege.Luid.HighPart},
        privilege.Attributes);
    // Success alone does not tell whether the privilege was gained: a token that lacks it gives
    // adjusted = true with error 1300, which is logged while the result stays TRUE.
    if (const DWORD error = win32::lastError(); !adjusted || error != 0)
        qCWarning(windowsPowerLog, "AdjustTokenPrivileges failed: error %u", error);
    return adjusted ? TRUE : FALSE;
}

BOOL TokenPower::ExitWindowsEx(UINT flags, DWORD reason)
{
    if (!win32::exitWindowsEx(flags, reason)) {
        qCWarning(windowsPowerLog, "ExitWindowsEx(%u) failed: error %u", flags, win32::lastError());
        return FALSE;
    }
    return TRUE;
}
