#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

// Why a stream could not be opened.
struct PlaybackFailure {
    QString reason;
    // The output took no stream of this rate and channel count.
    bool formatRefused = false;
};

// A stream of 16-bit interleaved samples to the sound output, from the sound server or from
// ALSA. Only the thread that opened it uses it. Every call returns a negative number, or false,
// once the stream has failed (the server went away, the device was unplugged): the caller then
// drops it and opens another for its next sound.
class PlaybackStream {
public:
    struct Format {
        unsigned rate;
        unsigned channels;
        // How much may be queued, and the step in which the output takes it.
        std::chrono::microseconds buffer;
        std::chrono::microseconds period;
    };

    virtual ~PlaybackStream() = default;

    // The frames it takes now without waiting.
    virtual long room() = 0;
    // Queues the frames, waiting for room as the stream plays for at most `patience`; returns
    // how many it took. Playing starts once a period is queued.
    virtual long write(const std::int16_t* samples, long frames,
                       std::chrono::milliseconds patience) = 0;
    // The frames queued and not yet heard, by the output's own timing.
    virtual long queued() = 0;
    // Drops what is queued and stops, ready for more.
    virtual bool rest() = 0;
    // What the desktop's mixer shows the stream as, where it shows streams by name.
    virtual void name(const QString& /*mediaName*/) {}

    long bufferFrames() const { return m_bufferFrames; }
    long periodFrames() const { return m_periodFrames; }

protected:
    long m_bufferFrames = 0;
    long m_periodFrames = 0;
};
