#pragma once

#include "platform/Win32.h"

// The system services the beeper and the shutdown path use: the millisecond tick counter, a
// blocking sleep, the system family and the speaker tone.
class Kernel {
public:
    virtual ~Kernel() = default;

    // Milliseconds since an arbitrary start, as an unsigned 32-bit number that wraps around.
    virtual DWORD GetTickCount() = 0;
    // Blocks the calling thread without dispatching anything.
    virtual void Sleep(DWORD milliseconds) = 0;
    virtual BOOL GetVersionEx(OSVERSIONINFO* info) = 0;
    // Sounds a tone and returns when it is over.
    virtual BOOL Beep(DWORD frequency, DWORD duration) = 0;
    // Not a Win32 call but our own: gets the tone ready ahead of a Beep that may come soon, so its
    // first note is not late. Where the speaker needs no readying it does nothing.
    virtual void PrepareBeep() = 0;
};
