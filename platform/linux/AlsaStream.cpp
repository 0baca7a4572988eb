/*
 * Plays interleaved 16-bit sound through ALSA. openAlsaPlayback tries the device names in turn,
 * lets setUp agree the format with each, and wraps the first that accepts it in an AlsaStream,
 * which owns the handle from then on. The device is opened non-blocking, so write does its own
 * waiting, up to the caller's patience. Errors ALSA can recover from, such as an underrun, are
 * handled inside room, write and queued; a negative result tells the caller that this did not
 * help.
 */
#include "platform/linux/AlsaStream.h"

#include "platform/linux/AlsaLibrary.h"

#include <alsa/asoundlib.h>

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The library's messages are debug lines, shown only when asked for
// (QT_LOGGING_RULES="zumbeta.sound.debug=true").
Q_LOGGING_CATEGORY(lcSound, "zumbeta.sound", QtInfoMsg)

// Tried in turn; the first is the one a desktop's sound normally goes through.
constexpr const char* DeviceNames[] = {"default", "pipewire", "pulse"};

// Takes ALSA's negative codes. Without the library there is no snd_strerror to ask, so the code is
// negated into a plain errno value: -ELIBACC is looked up as ELIBACC.
QString errorText(int error)
{
    return QString::fromLocal8Bit(alsaLibraryLoaded() ? snd_strerror(error)
                                                      : std::strerror(-error));
}

void libraryMessage(const char* file, int line, const char* function, int error, const char* format,
                    ...)
{
    if (!lcSound().isDebugEnabled())
        return;
    // Longer messages are cut to 511 characters; vsnprintf always ends the text with a null.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    qCDebug(lcSound).nospace() << "ALSA " << file << ":" << line << " " << function << ": " << text
                               << (error ? " (" + errorText(error) + ")" : QString());
}

class AlsaStream final : public PlaybackStream {
public:
    AlsaStream(snd_pcm_t* pcm, long bufferFrames, long periodFrames, long channels)
        : m_pcm(pcm), m_channels(channels)
    {
        // These two are inherited, so they cannot be set in the initializer list.
        m_bufferFrames = bufferFrames;
        m_periodFrames = periodFrames;
    }
    ~AlsaStream() override
    {
        // Dropping discards what is still queued, so destruction cuts the sound off instead of
        // playing it out.
        snd_pcm_drop(m_pcm);
        snd_pcm_close(m_pcm);
    }
    AlsaStream(const AlsaStream&) = delete;
    AlsaStream& operator=(const AlsaStream&) = delete;

    long room() override
    {
        // A failed query is repaired and repeated once; if the error stays, it is returned as a
        // negative number.
        snd_pcm_sframes_t room = snd_pcm_avail_update(m_pcm);
        if (room < 0 && snd_pcm_recover(m_pcm, static_cast<int>(room), 1) == 0)
            room = snd_pcm_avail_update(m_pcm);
        return room;
    }

    // Returns the frames taken, which are fewer than asked once patience runs out, or -1 when the
    // stream cannot be recovered. Counts are in frames, not samples: with 2 channels and 480
    // frames taken, the next write starts at samples + 960.
    long write(const std::int16_t* samples, long frames,
               std::chrono::milliseconds patience) override
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + patience;
        long taken = 0;
        while (taken < frames) {
            const snd_pcm_sframes_t n =
                snd_pcm_writei(m_pcm, samples + taken * m_channels,
                               static_cast<snd_pcm_uframes_t>(frames - taken));
            if (n == -EAGAIN) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                // Less than a millisecond left truncates to 0 and ends the wait. A negative time
                // must not reach snd_pcm_wait, which could then wait without limit.
                if (left.count() <= 0)
                    break;
                snd_pcm_wait(m_pcm, static_cast<int>(left.count()));
                continue;
            }
            if (n < 0) {
                if (snd_pcm_recover(m_pcm, static_cast<int>(n), 1) < 0)
                    return -1;
                continue;
            }
            taken += n;
            // A sound shorter than one period never reaches the start threshold, and a recovered
            // stream is merely prepared again, so playback is started here.
            if (snd_pcm_state(m_pcm) == SND_PCM_STATE_PREPARED)
                snd_pcm_start(m_pcm);
        }
        return taken;
    }

    // From the device's own timing: the plugin's free-space count moves in whole periods and
    // would tell too late that a sound is over.
    long queued() override
    {
        snd_pcm_sframes_t delay = 0;
        const int error = snd_pcm_delay(m_pcm, &delay);
        // After a successful recovery nothing is counted as left to hear; -1 means the stream is
        // lost.
        if (error < 0)
            return snd_pcm_recover(m_pcm, error, 1) < 0 ? -1 : 0;
        // ALSA can report a negative delay around an underrun.
        return std::max<snd_pcm_sframes_t>(delay, 0);
    }

    bool rest() override
    {
        // A dropped stream accepts no frames until it is prepared again.
        snd_pcm_drop(m_pcm);
        return snd_pcm_prepare(m_pcm) >= 0;
    }

private:
    snd_pcm_t* m_pcm;
    long m_channels;
};

// Sets the device up for the format; ALSA's error code, or 0.
int setUp(snd_pcm_t* pcm, const PlaybackStream::Format& format, snd_pcm_uframes_t& bufferFrames,
          snd_pcm_uframes_t& periodFrames)
{
    int error = 0;
    // Keeps the latest result, so when the chain below stops at its first failure, error holds
    // that call's code.
    const auto ok = [&error](int result) {
        error = result;
        return result >= 0;
    };
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    auto bufferUs = static_cast<unsigned>(format.buffer.count());
    auto periodUs = static_cast<unsigned>(format.period.count());
    // The first call fills hw with all the device can do and each later one narrows it, so the
    // order matters. Rate and channels must match exactly, with resampling allowed to reach the
    // rate; period and buffer times may be rounded, so the real sizes are read back last.
    if (!ok(snd_pcm_hw_params_any(pcm, hw)) ||
        !ok(snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) ||
        !ok(snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16)) ||
        !ok(snd_pcm_hw_params_set_channels(pcm, hw, format.channels)) ||
        !ok(snd_pcm_hw_params_set_rate_resample(pcm, hw, 1)) ||
        !ok(snd_pcm_hw_params_set_rate(pcm, hw, format.rate, 0)) ||
        !ok(snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr)) ||
        !ok(snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr)) ||
        !ok(snd_pcm_hw_params(pcm, hw)) ||
        !ok(snd_pcm_get_params(pcm, &bufferFrames, &periodFrames)))
        return error;
    // Start playing as soon as one period is queued instead of when the buffer is full.
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    // A failure here is not an error: write starts a prepared stream by itself.
    if (snd_pcm_sw_params_current(pcm, sw) == 0) {
        snd_pcm_sw_params_set_start_threshold(pcm, sw, periodFrames);
        snd_pcm_sw_params(pcm, sw);
    }
    return 0;
}

} // namespace

std::unique_ptr<PlaybackStream> openAlsaPlayback(const PlaybackStream::Format& format,
                                                 PlaybackFailure& failure)
{
    if (!alsaLibraryLoaded()) {
        failure = {errorText(-ELIBACC), false};
        return nullptr;
    }
    static std::once_flag quieted;
    // The handler applies to the whole process, so it is set once, and only after the library is
    // known to be loaded.
    std::call_once(quieted, [] { snd_lib_error_set_handler(libraryMessage); });
    // The default device's failure is the one that tells what is wrong.
    int firstError = 0;
    for (const char* name : DeviceNames) {
        snd_pcm_t* pcm = nullptr;
        // Non-blocking mode also makes a full buffer return -EAGAIN, on which write's deadline
        // depends.
        int error = snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        snd_pcm_uframes_t bufferFrames = 0;
        snd_pcm_uframes_t periodFrames = 0;
        if (error >= 0) {
            error = setUp(pcm, format, bufferFrames, periodFrames);
            // No AlsaStream owns the handle yet, so it is closed here before the next name is
            // tried.
            if (error < 0)
                snd_pcm_close(pcm);
        }
        if (error >= 0) {
            static std::atomic_bool said{false};
            if (!said.exchange(true))
                qCInfo(lcSound).noquote().nospace()
                    << "no sound server answers: the sound plays through ALSA's \"" << name
                    << "\" device";
            return std::make_unique<AlsaStream>(pcm, static_cast<long>(bufferFrames),
                                                static_cast<long>(periodFrames), format.channels);
        }
        // If "default" fails with -2 and "pipewire" with -16, -2 is reported.
        if (!firstError)
            firstError = error;
    }
    // A device held by another program fails the setting up, not the opening.
    failure = {errorText(firstError), firstError == -EINVAL};
    return nullptr;
}
