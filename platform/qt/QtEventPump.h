#pragma once

#include "platform/EventPump.h"

// Dispatches the Qt event loop's pending events, sleeping until the next one arrives or the
// wait is up, so a rest does not spin the processor.
class QtEventPump final : public EventPump {
public:
    void processMessages(DWORD maxWaitMs) override;
};
