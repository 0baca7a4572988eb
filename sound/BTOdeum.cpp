/*
 * Holds the preset melodies as note tables and plays them note by note, blocking until the last
 * one ends. Play and PlayPreset feed Tone, which waits out a rest, calls the kernel's Beep on NT,
 * or otherwise switches the speaker on, waits and switches it off. The choice rests on one
 * file-wide flag that the beeper's constructor sets, so a beeper must exist before the flag means
 * anything. Waiting on the non-Beep paths keeps dispatching events, so other handlers can run in
 * the middle of a melody.
 */
#include "sound/BTOdeum.h"

#include "platform/Platform.h"

namespace {

constexpr WORD Rest = RestFrequency;

constexpr TNote OK[] = {{932, 100}, {988, 100}, {1046, 100}};
constexpr TNote Error[] = {{92, 150}, {Rest, 200}, {65, 500}};
constexpr TNote Welcome[] = {{932, 100},  {988, 100}, {1046, 100}, {Rest, 100},
                             {1046, 100}, {988, 100}, {932, 100}};
constexpr TNote Emergency[] = {{698, 200}, {494, 200}, {698, 200}, {494, 200},
                               {698, 200}, {494, 200}, {698, 200}, {494, 200}};
constexpr TNote Wrong[] = {{261, 150}, {247, 50}, {233, 50},  {220, 50}, {207, 50},
                           {196, 50},  {189, 50}, {174, 50},  {165, 50}, {155, 50},
                           {149, 50},  {138, 50}, {131, 100}, {65, 200}};
constexpr TNote Call[] = {{196, 650}, {Rest, 100}, {165, 500}};
constexpr TNote Official[] = {{196, 200}, {Rest, 50}, {196, 200},  {Rest, 50}, {196, 200},
                              {Rest, 50}, {165, 700}, {Rest, 100}, {261, 200}, {Rest, 50},
                              {261, 200}, {Rest, 50}, {261, 200},  {Rest, 50}, {131, 700}};
constexpr TNote Daze[] = {{329, 100}, {311, 100}, {293, 100}, {311, 100}, {329, 100}, {311, 100},
                          {293, 100}, {311, 100}, {329, 100}, {311, 100}, {293, 100}, {311, 100}};
constexpr TNote Fall[] = {{329, 100}, {311, 100}, {293, 100}, {311, 100}, {349, 100}, {329, 100},
                          {311, 100}, {329, 100}, {370, 100}, {349, 100}, {329, 100}, {349, 100}};
constexpr TNote Chord[] = {{494, 80}, {466, 80}, {440, 80}, {415, 80}, {392, 80}, {370, 80},
                           {349, 80}, {329, 80}, {311, 80}, {293, 80}, {277, 80}, {261, 80}};
constexpr TNote Whisle[] = {{523, 80}, {698, 80}, {784, 80}, {1046, 80}};
constexpr TNote Hanging[] = {{784, 80}, {1046, 80}, {830, 80}, {1109, 80}, {880, 80},  {1174, 80},
                             {932, 80}, {1244, 80}, {988, 80}, {1318, 80}, {1046, 80}, {1397, 80}};
constexpr TNote Climb[] = {{261, 80}, {277, 80}, {293, 80}, {311, 80}, {329, 80}, {349, 80},
                           {370, 80}, {392, 80}, {415, 80}, {440, 80}, {466, 80}, {494, 80}};

// Melody indexes this table with the enumerator's value, so the order must match TPresetSound and
// PresetNames.
constexpr std::array<std::span<const TNote>, PresetCount> Melodies = {
    OK, Error, Welcome, Emergency, Wrong, Call, Official, Daze, Fall, Chord, Whisle, Hanging, Climb,
};

// The speaker's timer runs at this input clock; the divisor sets the tone.
constexpr DWORD TimerClock = 1193181;
// SpeakerOn ignores tones outside these limits. At 40 the divisor is 1193181 / 40 = 29829, which
// fits the two bytes sent to the timer; below 19 it would not.
constexpr WORD LowestTone = 40;
constexpr WORD HighestTone = 5000;
constexpr BYTE SpeakerGateBits = 0x03;
constexpr BYTE Channel2SquareWave = 0xB6;

// Shared by all beepers, and false until the first one is constructed.
bool isWinNT = false;

} // namespace

namespace BTOdeum {

const std::array<QString, PresetCount>& PresetNames()
{
    // Built on the first call and kept, so the returned reference stays valid. The listed names
    // differ from the enumerators: psWelcome, at index 2, appears as "OK2".
    static const std::array<QString, PresetCount> names = {
        QStringLiteral("OK"),          QStringLiteral("Error"),       QStringLiteral("OK2"),
        QStringLiteral("Sirena"),      QStringLiteral("Descendente"), QStringLiteral("DingDong"),
        QStringLiteral("Oficial"),     QStringLiteral("Escalas"),     QStringLiteral("Escalas2"),
        QStringLiteral("Escala Des"),  QStringLiteral("Chime"),       QStringLiteral("Escala Asc"),
        QStringLiteral("Escala Asc2"),
    };
    return names;
}

std::span<const TNote> Melody(TPresetSound preset)
{
    // A value outside the table makes at() throw; PlayPreset checks its number before coming here.
    return Melodies.at(static_cast<size_t>(preset));
}

bool IsWinNT()
{
    return isWinNT;
}

} // namespace BTOdeum

TBTBeeper::TBTBeeper(QObject* owner, Platform& platform) : QObject(owner), m_platform(platform)
{
    // Zeroed so that a failed query leaves a platform id that is not NT, which selects the port
    // path. The size must be set before the call, because WindowsKernel refuses a record without
    // it.
    OSVERSIONINFO version{};
    version.dwOSVersionInfoSize = sizeof version;
    m_platform.kernel.GetVersionEx(&version);
    isWinNT = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

void TBTBeeper::Play()
{
    PlayPreset(m_defaultSound);
}

void TBTBeeper::PlayPreset(int preset)
{
    // setDefaultSound stores its number unchecked, so a bad default is caught here and plays
    // nothing.
    if (preset < 0 || preset >= PresetCount)
        return;
    for (const TNote& note : BTOdeum::Melody(static_cast<TPresetSound>(preset)))
        Tone(note.frequency, note.duration);
}

void TBTBeeper::Prepare()
{
    if (isWinNT)
        m_platform.kernel.PrepareBeep();
}

void TBTBeeper::Tone(WORD frequency, int duration)
{
    // Tested before the platform is chosen, since the rest marker 1 is not a pitch and must reach
    // neither Beep nor the ports.
    if (frequency == RestFrequency) {
        Wait(duration);
        return;
    }
    if (isWinNT) {
        m_platform.kernel.Beep(frequency, static_cast<DWORD>(duration));
        return;
    }
    SpeakerOn(frequency);
    Wait(duration);
    SpeakerOff();
}

void TBTBeeper::Wait(int duration)
{
    if (duration <= 0)
        return;
    const DWORD start = m_platform.kernel.GetTickCount();
    DWORD elapsed = 0;
    while (elapsed < static_cast<DWORD>(duration)) {
        m_platform.events.processMessages(static_cast<DWORD>(duration) - elapsed);
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 elapsed milliseconds.
        elapsed = m_platform.kernel.GetTickCount() - start;
    }
}

void TBTBeeper::SpeakerOn(WORD frequency)
{
    // Tone still waits the full duration after this return, so an unplayable note keeps its place
    // in the rhythm.
    if (frequency < LowestTone || frequency > HighestTone)
        return;
    const DWORD divisor = TimerClock / frequency;
    const BYTE control = m_platform.ports.inPort(PortIo::SpeakerControl);
    if ((control & SpeakerGateBits) == 0) {
        m_platform.ports.outPort(PortIo::SpeakerControl, control | SpeakerGateBits);
        m_platform.ports.outPort(PortIo::TimerControl, Channel2SquareWave);
    }
    // The timer takes the low byte first, then the high one. For 1046 the divisor is 1140, or
    // 0x474, sent as 0x74 and 0x04.
    m_platform.ports.outPort(PortIo::TimerChannel2, static_cast<BYTE>(divisor & 0xFF));
    m_platform.ports.outPort(PortIo::TimerChannel2, static_cast<BYTE>((divisor >> 8) & 0xFF));
}

void TBTBeeper::SpeakerOff()
{
    const BYTE control = m_platform.ports.inPort(PortIo::SpeakerControl);
    // Clears just the two gate bits; the port's other six are written back as they were read.
    m_platform.ports.outPort(PortIo::SpeakerControl, control & 0xFC);
}
