#pragma once

#include "platform/Win32.h"

#include <QString>

// Playback of a sound file. SND_ASYNC returns at once and replaces a sound still playing; a file
// that cannot be played gives the desktop's default event sound unless SND_NODEFAULT is set.
class Multimedia {
public:
    virtual ~Multimedia() = default;
    // A relative name is looked up in the folder of the running program, then in the user's
    // data folder.
    virtual BOOL sndPlaySound(const QString& soundName, UINT flags) = 0;
};
