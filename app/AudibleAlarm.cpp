/*
 * Tells the sound output when an alarm with sound starts and stops ringing; one flag pairs each
 * beginRinging with a single endRinging, whatever the action's settings have become by then.
 */
#include "app/AudibleAlarm.h"

#include "dialogs/Unit3.h"
#include "platform/SoundOutput.h"

AudibleAlarm::AudibleAlarm(SoundOutput& output) : m_output(output) {}

QString AudibleAlarm::name(QTime alarm)
{
    return QStringLiteral("Alarma a las ") + alarm.toString(QStringLiteral("H:mm"));
}

bool AudibleAlarm::hasSound(const AlarmAction& action)
{
    return action.speaker || action.wav;
}

void AudibleAlarm::armed(QTime alarm, const AlarmAction& action)
{
    if (hasSound(action))
        m_output.checkAudible(alarm);
}

void AudibleAlarm::ringing(QTime alarm, const AlarmAction& action)
{
    if (m_ringing || !hasSound(action))
        return;
    m_ringing = true;
    m_output.beginRinging(name(alarm), alarm);
}

void AudibleAlarm::quiet()
{
    // TForm1 calls this on every toggle of the arm box, ringing or not, so an end without a
    // beginning stops here.
    if (!m_ringing)
        return;
    m_ringing = false;
    m_output.endRinging();
}
