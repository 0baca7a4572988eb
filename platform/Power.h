#pragma once

#include "platform/Win32.h"

#include <cstdint>

using HANDLE = std::uintptr_t;

struct LUID {
    DWORD LowPart;
    std::int32_t HighPart;
};

struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
};

struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
};

// The process token calls and the shutdown / log-off request. Requests never block: their answers
// are awaited by the event loop, so a slow or missing session service never freezes the window.
class Power {
public:
    virtual ~Power() = default;
    virtual BOOL OpenProcessToken(DWORD desiredAccess, HANDLE* token) = 0;
    virtual BOOL LookupPrivilegeValue(const char* systemName, const char* name, LUID* luid) = 0;
    virtual BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAllPrivileges,
                                       const TOKEN_PRIVILEGES& newState) = 0;
    virtual BOOL ExitWindowsEx(UINT flags, DWORD reason) = 0;
};
