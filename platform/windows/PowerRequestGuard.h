#pragma once

#include "platform/SleepGuard.h"

#include <cstdint>

// A system-required power request of the system itself, made again when its reason changes.
// The request held is cleared and closed when the program ends.
class PowerRequestGuard final : public SleepGuard {
public:
    PowerRequestGuard() = default;
    ~PowerRequestGuard() override;
    PowerRequestGuard(const PowerRequestGuard&) = delete;
    PowerRequestGuard& operator=(const PowerRequestGuard&) = delete;

    BOOL PowerSetRequest(const QString& reason) override;
    BOOL PowerClearRequest() override;

private:
    void reportOnce(const char* call);

    std::uintptr_t m_request = 0;
    bool m_held = false;
    QString m_reason;
    bool m_reported = false;
};
