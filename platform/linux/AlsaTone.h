#pragma once

#include "platform/linux/ToneOutput.h"

#include <memory>

// A square wave through ALSA's "default" device. A worker thread owns the stream: it opens it
// when asked to get ready, or else at the first note, keeps it open and fed with silence between
// the notes of a melody, so back-to-back notes join without a gap, and closes it once no note has
// come for a while. The thread itself starts at the first of these, so an idle clock has none.
// The caller returns when the note is over by the stream's own timing, and never waits longer
// than the note plus a small margin: when the sound server stalls or is gone, the note is a
// silent wait.
class AlsaTone final : public ToneOutput {
public:
    AlsaTone();
    ~AlsaTone() override;
    AlsaTone(const AlsaTone&) = delete;
    AlsaTone& operator=(const AlsaTone&) = delete;

    bool play(DWORD frequency, DWORD duration) override;
    // Opens the stream ahead of a note that may come soon, so that note starts without waiting
    // for the sound server; the stream closes again if none comes within a minute or so.
    void prepare();

    // How long a note may overrun before the caller stops waiting for the device.
    static constexpr int StallMarginMs = 50;

    struct Worker;

private:
    Worker& worker();

    std::shared_ptr<Worker> m_worker;
};
