#pragma once

#include "platform/Power.h"

#include <vector>

// The process token calls and ExitWindowsEx of the system itself. The tokens opened are closed
// when the program ends.
class TokenPower final : public Power {
public:
    TokenPower() = default;
    ~TokenPower() override;
    TokenPower(const TokenPower&) = delete;
    TokenPower& operator=(const TokenPower&) = delete;

    BOOL OpenProcessToken(DWORD desiredAccess, HANDLE* token) override;
    BOOL LookupPrivilegeValue(const char* systemName, const char* name, LUID* luid) override;
    BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAllPrivileges,
                               const TOKEN_PRIVILEGES& newState) override;
    BOOL ExitWindowsEx(UINT flags, DWORD reason) override;

private:
    std::vector<HANDLE> m_tokens;
};
