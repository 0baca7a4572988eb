#pragma once

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/Kernel.h"
#include "platform/Multimedia.h"
#include "platform/NotifyArea.h"
#include "platform/PortIo.h"
#include "platform/Power.h"
#include "platform/Shell.h"
#include "platform/SleepGuard.h"
#include "platform/SoundOutput.h"
#include "platform/WakeTimer.h"

// The services the windows and components reach the system through, built once in main() (or by
// a test) and handed to each constructor.
struct Platform {
    Clock& clock;
    Kernel& kernel;
    PortIo& ports;
    EventPump& events;
    Multimedia& multimedia;
    Shell& shell;
    Power& power;
    Dialogs& dialogs;
    NotifyArea& notifyArea;
    SleepGuard& sleepGuard;
    WakeTimer& wakeTimer;
    SoundOutput& soundOutput;
};
