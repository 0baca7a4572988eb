#pragma once

#include "platform/Win32.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <span>

struct Platform;

// The thirteen preset melodies; the number is the position in the action dialog's list.
enum TPresetSound : int {
    psOK,
    psError,
    psWelcome,
    psEmergency,
    psWrong,
    psCall,
    psOfficial,
    psDaze,
    psFall,
    psChord,
    psWhisle,
    psHanging,
    psClimb,
};
constexpr int PresetCount = 13;

// A note of a melody; the frequency 1 is a rest of the given length.
struct TNote {
    std::uint16_t frequency;
    std::int32_t duration;
};
constexpr std::uint16_t RestFrequency = 1;

namespace BTOdeum {

// The name under which each preset is listed, in preset order.
const std::array<QString, PresetCount>& PresetNames();
std::span<const TNote> Melody(TPresetSound preset);

// Whether the running system is of the NT family; set each time a beeper is created.
bool IsWinNT();

} // namespace BTOdeum

// Plays the preset melodies on the PC speaker: on the NT family through Beep, on the older one by
// programming the speaker's timer ports. Every call returns when its sound is over.
class TBTBeeper : public QObject {
    Q_OBJECT
    Q_PROPERTY(int DefaultSound READ DefaultSound WRITE setDefaultSound)
public:
    TBTBeeper(QObject* owner, Platform& platform);

    TPresetSound DefaultSoundPreset() const { return m_defaultSound; }
    int DefaultSound() const { return m_defaultSound; }
    void setDefaultSound(int preset) { m_defaultSound = static_cast<TPresetSound>(preset); }

    void Play();
    void PlayPreset(int preset);
    void Tone(WORD frequency, int duration);
    // Gets the speaker ready for a melody that may be asked for soon.
    void Prepare();

private:
    void Wait(int duration);
    void SpeakerOn(WORD frequency);
    void SpeakerOff();

    Platform& m_platform;
    TPresetSound m_defaultSound = psOK;
};
