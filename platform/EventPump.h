#pragma once

#include "platform/Win32.h"

// Dispatches the application's pending events from inside a wait, so timers and input keep
// running while a melody rests.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Handles what is pending; may sleep up to maxWaitMs for something to arrive.
    virtual void processMessages(DWORD maxWaitMs) = 0;
};
