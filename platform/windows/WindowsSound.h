#pragma once

#include "platform/Multimedia.h"

// sndPlaySound of the system (winmm): SND_ASYNC returns at once and replaces a sound still
// playing; a file that is missing or unreadable plays the system's default sound unless
// SND_NODEFAULT is set.
class WindowsSound final : public Multimedia {
public:
    BOOL sndPlaySound(const QString& soundName, UINT flags) override;

    // A relative name is taken from the folder of the running executable, not the current one.
    static QString resolve(const QString& soundName);
};
