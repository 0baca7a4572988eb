#pragma once

#include <QString>
#include <QTime>

class SoundOutput;
struct AlarmAction;

// An alarm with sound must be heard, as the PC speaker always was: while it rings its sounds are
// named after it and the output is made audible for them, and arming one says when the output
// would not let it be heard. A reminder or a shutdown without sound leaves the output alone.
class AudibleAlarm {
public:
    explicit AudibleAlarm(SoundOutput& output);

    // "Alarma a las 7:05": how the alarm is named to the desktop.
    static QString name(QTime alarm);
    static bool hasSound(const AlarmAction& action);

    // The alarm was armed with these settings.
    void armed(QTime alarm, const AlarmAction& action);
    // The alarm goes off: it rings until quiet().
    void ringing(QTime alarm, const AlarmAction& action);
    // It was answered, or has played once; nothing happens when it was not ringing.
    void quiet();

private:
    SoundOutput& m_output;
    bool m_ringing = false;
};
