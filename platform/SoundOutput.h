#pragma once

#include <QString>
#include <QTime>

// The desktop's sound output as the alarm sees it. The PC speaker could not be silenced; a sound
// card's output can, so an alarm that must be heard asks for it: its sounds are named for the
// desktop's mixer, share one stream while it rings, and play through an output that is unmuted
// and loud enough for the ringing, then put back as it was found.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // What the sounds that follow are, as the mixer shows them: a melody's name.
    virtual void nameSounds(const QString& name) = 0;
    // The alarm of `alarm`, with sound, rings from now until endRinging(): `alarmName` ("Alarma
    // a las 7:05") names its sounds, and a muted or too quiet output is made audible for it.
    virtual void beginRinging(const QString& alarmName, QTime alarm) = 0;
    // The alarm was answered or has played once: the output goes back to what was found once
    // the sounds still playing are over.
    virtual void endRinging() = 0;
    // An alarm with sound was armed: an output it would not be heard through is said once.
    virtual void checkAudible(QTime alarm) = 0;
};
