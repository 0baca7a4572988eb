#pragma once

#include "platform/Multimedia.h"
#include "platform/SoundOutput.h"

// sndPlaySound of the system (winmm): SND_ASYNC returns at once and replaces a sound still
// playing; a file that is missing or unreadable plays the system's default sound unless
// SND_NODEFAULT is set.
class WindowsSound final : public Multimedia {
public:
    BOOL sndPlaySound(const QString& soundName, UINT flags) override;

    // A relative name is taken from the folder of the running executable, not the current one.
    static QString resolve(const QString& soundName);
};

// The output as Windows plays the sounds: the beeps and the sound files go to the system's own
// default device and its mixer, which the program does not ask.
class WindowsSoundOutput final : public SoundOutput {
public:
    void nameSounds(const QString& /*name*/) override {}
    void beginRinging(const QString& /*alarmName*/, QTime /*alarm*/) override {}
    void endRinging() override {}
    void checkAudible(QTime /*alarm*/) override {}
};
