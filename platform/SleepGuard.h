#pragma once

#include "platform/Win32.h"

#include <QString>

// Keeps the computer from sleeping while the program has something to do at a set time, after
// the Windows power requests (PowerSetRequest / PowerClearRequest). One request at a time: setting
// it again with another reason replaces it. A request that the system refuses or never answers
// leaves the program running as before.
class SleepGuard {
public:
    virtual ~SleepGuard() = default;
    // `reason` is shown to the user by the desktop's power settings.
    virtual BOOL PowerSetRequest(const QString& reason) = 0;
    virtual BOOL PowerClearRequest() = 0;
};
