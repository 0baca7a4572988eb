#pragma once

#include "platform/SoundOutput.h"
#include "platform/linux/AlsaStream.h"
#include "platform/linux/PulseClient.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

// The program's sound output on Linux, shared by the beeper's tones and the sound files: the
// desktop's sound server where one answers, else ALSA. An alarm's sounds are named after it and
// keep their streams while it rings, and an output it would not be heard through is made
// audible for the ringing (see SoundOutput). The mixer is asked on a thread of its own, so the
// window never waits for the server.
class DesktopSound final : public SoundOutput {
public:
    // An output below this share of full volume is taken for one an alarm is not heard through.
    static constexpr int AudiblePercent = 40;
    // A failed output is not asked again for this long: the notes of one melody ask once.
    static constexpr std::chrono::milliseconds RetryPause{2000};

    explicit DesktopSound(PulseClient::Identity identity);
    ~DesktopSound() override;
    DesktopSound(const DesktopSound&) = delete;
    DesktopSound& operator=(const DesktopSound&) = delete;

    // A stream for the next sound, named as the sounds are named now.
    std::unique_ptr<PlaybackStream> openPlayback(const PlaybackStream::Format& format,
                                                 PlaybackFailure& failure);
    // Whether a stream is kept between sounds, so the mixer's entry stays put: an alarm rings.
    bool keepsStreams() const { return m_ringing; }
    // Connects to the server ahead of a sound that may come soon, without opening a stream.
    void prepare();
    // What the sounds are named now: the ringing alarm's name, else the last one given.
    QString mediaName();

    void nameSounds(const QString& name) override;
    void beginRinging(const QString& alarmName, QTime alarm) override;
    void endRinging() override;
    void checkAudible(QTime alarm) override;

    struct Mixer;

private:
    Mixer& mixer();

    std::shared_ptr<PulseClient> m_client;
    std::shared_ptr<Mixer> m_mixer;
    std::atomic_bool m_ringing{false};

    std::mutex m_mutex;
    QString m_soundsName;
    QString m_alarmName;
    // When the server last did not answer, and when the last sound found no output, and why.
    std::optional<std::chrono::steady_clock::time_point> m_serverSilent;
    std::optional<std::chrono::steady_clock::time_point> m_failed;
    PlaybackFailure m_failure;
};
