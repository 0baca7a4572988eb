#pragma once

#include "platform/linux/ToneOutput.h"

#include <memory>

class DesktopSound;

// A square wave through the desktop's sound output (its sound server, else ALSA). A worker
// thread owns the stream: it opens it at the first note, keeps it open and fed with silence
// between the notes of a melody, so back-to-back notes join without a gap, and closes it once no
// note has come for a while, unless an alarm rings: its stream then rests until the next
// repetition. The thread itself starts at the first note, so an idle clock has none. The caller
// returns when the note is over by the stream's own timing, and never waits longer than the note
// plus a small margin: when the sound server stalls or is gone, the note is a silent wait.
class SquareWaveTone final : public ToneOutput {
public:
    explicit SquareWaveTone(std::shared_ptr<DesktopSound> output);
    ~SquareWaveTone() override;
    SquareWaveTone(const SquareWaveTone&) = delete;
    SquareWaveTone& operator=(const SquareWaveTone&) = delete;

    bool play(DWORD frequency, DWORD duration) override;
    // Gets the output ready ahead of a note that may come soon, so that note does not wait for
    // the sound server.
    void prepare();

    // How long a note may overrun before the caller stops waiting for the device.
    static constexpr int StallMarginMs = 50;

    struct Worker;

private:
    Worker& worker();

    const std::shared_ptr<DesktopSound> m_output;
    std::shared_ptr<Worker> m_worker;
};
