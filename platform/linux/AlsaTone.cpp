#include "platform/linux/AlsaTone.h"

#include "platform/linux/AlsaOutput.h"
#include "platform/linux/SoundWorker.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcSound, "zumbeta.sound")

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr unsigned SampleRate = 48000;
// Most notes are queued whole, so a worker held up by a busy machine does not starve the stream;
// the short period keeps the sound server's latency, and so the first sound, low.
constexpr unsigned BufferTimeUs = 200000;
constexpr unsigned PeriodTimeUs = 10000;
constexpr int16_t Amplitude = 10000;
// How much of a note is still queued when the caller learns it is over: the time the caller and
// the worker have to hand over the next note before the stream runs dry.
constexpr auto HandOverLead = milliseconds(20);
// Between notes the queue holds at least this much silence, so the stream never runs dry: the
// sound server would then drop the start of the next note.
constexpr auto LeastSilence = milliseconds(10);
// Silence is topped up in steps this short, so the next note starts at most this late.
constexpr auto SilenceStep = milliseconds(2);
// Silence is only added this long after the caller returned: a note that follows without a rest
// comes within it and must not be pushed back.
constexpr auto RestGrace = milliseconds(4);
// The stream stays open this long after the last note, so the notes and rests of one melody
// share it.
constexpr auto IdleClose = milliseconds(600);
// A prepared stream waits this long for its first note: past the alarm minute that is near, or
// while the action dialog that plays the melodies is open.
constexpr auto PreparedHold = std::chrono::seconds(65);

snd_pcm_sframes_t framesFor(std::chrono::nanoseconds span)
{
    return static_cast<snd_pcm_sframes_t>(span.count() * SampleRate / 1'000'000'000LL);
}

// In whole seconds and the rest, so the longest note Beep takes (49 days) cannot overflow.
std::chrono::nanoseconds spanOf(snd_pcm_sframes_t frames)
{
    return std::chrono::seconds(frames / SampleRate) +
           std::chrono::nanoseconds(frames % SampleRate * 1'000'000'000LL / SampleRate);
}

// When the caller of a note that ends, as the caller sees it, at noteEnd, and whose sound runs
// out at soundEnd, returns.
SteadyClock::time_point returnTime(SteadyClock::time_point soundEnd,
                                   SteadyClock::time_point noteEnd)
{
    return std::clamp(soundEnd - HandOverLead, noteEnd,
                      noteEnd + milliseconds(AlsaTone::StallMarginMs));
}

struct Note {
    DWORD frequency;
    DWORD duration;
    SteadyClock::time_point posted;
};

} // namespace

// A note is answered when its sound has started.
struct AlsaTone::Worker final : SoundWorker<Note> {
    // When the sound of the note answered last runs out (nullopt: it failed).
    std::optional<SteadyClock::time_point> startedEnd;
    bool prepareAsked = false;
    SteadyClock::time_point preparedUntil;

    // Owned by the worker thread alone.
    snd_pcm_t* pcm = nullptr;
    bool streaming = false;
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    // Notes are made a buffer's worth at a time, so a note of any length takes this much memory.
    std::vector<int16_t> block;
    double phase = 0.0;
    SteadyClock::time_point lastEnd;
    SteadyClock::time_point callerReturn;
    snd_pcm_sframes_t silenceFrames = 0;

    void run() override;
    bool open();
    void close();
    void rest();
    bool write(const int16_t* samples, snd_pcm_uframes_t count);
    bool writeWave(double step, std::uint64_t frames);
    snd_pcm_sframes_t queued();
    std::optional<SteadyClock::time_point> keepFed();
    SteadyClock::time_point keepOpenUntil();
    void report(std::uint64_t id, std::optional<SteadyClock::time_point> end);
    bool sound(const Posted& posted);
};

bool AlsaTone::Worker::open()
{
    int error = 0;
    pcm = openDefaultPlayback(0, error);
    const auto ok = [&error](int result) {
        error = result;
        return result >= 0;
    };
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    unsigned bufferUs = BufferTimeUs;
    unsigned periodUs = PeriodTimeUs;
    if (!pcm || !ok(snd_pcm_hw_params_any(pcm, hw)) ||
        !ok(snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) ||
        !ok(snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16)) ||
        !ok(snd_pcm_hw_params_set_channels(pcm, hw, 1)) ||
        !ok(snd_pcm_hw_params_set_rate_resample(pcm, hw, 1)) ||
        !ok(snd_pcm_hw_params_set_rate(pcm, hw, SampleRate, 0)) ||
        !ok(snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr)) ||
        !ok(snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr)) ||
        !ok(snd_pcm_hw_params(pcm, hw)) ||
        !ok(snd_pcm_get_params(pcm, &bufferFrames, &periodFrames))) {
        // Said once: a looping alarm asks again every few seconds.
        static std::atomic_bool said{false};
        if (!said.exchange(true))
            qCWarning(lcSound).noquote() << "no tone can be played:" << alsaErrorText(error);
        close();
        return false;
    }
    // Start playing as soon as one period is queued instead of when the buffer is full.
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm, sw) == 0) {
        snd_pcm_sw_params_set_start_threshold(pcm, sw, periodFrames);
        snd_pcm_sw_params(pcm, sw);
    }
    block.assign(std::max(bufferFrames, periodFrames), 0);
    phase = 0.0;
    streaming = false;
    return true;
}

void AlsaTone::Worker::close()
{
    if (pcm) {
        snd_pcm_drop(pcm);
        snd_pcm_close(pcm);
        pcm = nullptr;
    }
    streaming = false;
}

// Stops the sound but keeps the stream open and ready for the next note.
void AlsaTone::Worker::rest()
{
    snd_pcm_drop(pcm);
    streaming = false;
    if (snd_pcm_prepare(pcm) < 0)
        close();
}

// The frames still to be heard, from the server's own timing: the plugin's free-space count
// moves in whole periods and would tell too late that a note is over.
snd_pcm_sframes_t AlsaTone::Worker::queued()
{
    snd_pcm_sframes_t delay = 0;
    const int error = snd_pcm_delay(pcm, &delay);
    if (error < 0)
        return snd_pcm_recover(pcm, error, 1) < 0 ? -1 : 0;
    return std::max<snd_pcm_sframes_t>(delay, 0);
}

bool AlsaTone::Worker::write(const int16_t* samples, snd_pcm_uframes_t count)
{
    while (count > 0) {
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples, count);
        if (n < 0) {
            if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0)
                return false;
            continue;
        }
        samples += n;
        count -= static_cast<snd_pcm_uframes_t>(n);
        if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED)
            snd_pcm_start(pcm);
    }
    return true;
}

// The next frames of the note's square wave, block by block; a long note ends early when the
// tone is being destroyed.
bool AlsaTone::Worker::writeWave(double step, std::uint64_t frames)
{
    while (frames > 0) {
        if (stopping())
            return false;
        const auto count = static_cast<size_t>(std::min<std::uint64_t>(frames, block.size()));
        for (size_t i = 0; i < count; ++i) {
            block[i] = phase < 0.5 ? Amplitude : static_cast<int16_t>(-Amplitude);
            phase += step;
            if (phase >= 1.0)
                phase -= 1.0;
        }
        if (!write(block.data(), count))
            return false;
        frames -= count;
    }
    return true;
}

// Keeps the silence between notes at its level; returns when to look again, or nullopt once the
// stream has been closed.
std::optional<SteadyClock::time_point> AlsaTone::Worker::keepFed()
{
    const auto now = SteadyClock::now();
    if (now >= lastEnd + IdleClose) {
        // Silence is not fed through a long hold: the stream only stays ready.
        if (now < keepOpenUntil())
            rest();
        else
            close();
        return std::nullopt;
    }
    snd_pcm_sframes_t have = queued();
    if (have < 0) {
        close();
        return std::nullopt;
    }
    const auto restStart = callerReturn + RestGrace;
    if (now < restStart && have > framesFor(LeastSilence) / 2)
        return std::min(restStart, now + spanOf(have - framesFor(LeastSilence) / 2));
    if (have <= silenceFrames) {
        const std::vector<int16_t> silence(
            static_cast<size_t>(silenceFrames - have + framesFor(SilenceStep)), 0);
        if (!write(silence.data(), silence.size())) {
            close();
            return std::nullopt;
        }
        have += static_cast<snd_pcm_sframes_t>(silence.size());
    }
    return now + spanOf(have - silenceFrames);
}

SteadyClock::time_point AlsaTone::Worker::keepOpenUntil()
{
    const std::lock_guard lock(mutex);
    return std::max(lastEnd + IdleClose, preparedUntil);
}

void AlsaTone::Worker::report(std::uint64_t id, std::optional<SteadyClock::time_point> end)
{
    const std::lock_guard lock(mutex);
    startedEnd = end;
    answer(id);
}

bool AlsaTone::Worker::sound(const Posted& posted)
{
    if (!pcm && !open())
        return false;
    const Note& note = posted.job;
    const std::uint64_t frames = std::uint64_t{note.duration} * SampleRate / 1000;
    const double step = static_cast<double>(note.frequency) / SampleRate;
    // The first part goes in at once, so the caller can be told when the note will end; the rest
    // follows as the stream makes room.
    snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
    if (room < 0 && snd_pcm_recover(pcm, static_cast<int>(room), 1) == 0)
        room = snd_pcm_avail_update(pcm);
    if (room < 0)
        return false;
    const auto first = std::min(frames, static_cast<std::uint64_t>(std::max<snd_pcm_sframes_t>(
                                            room, static_cast<snd_pcm_sframes_t>(periodFrames))));
    if (!writeWave(step, first))
        return false;
    streaming = true;
    const snd_pcm_sframes_t ahead = queued();
    if (ahead < 0)
        return false;
    lastEnd = SteadyClock::now() + spanOf(ahead + static_cast<snd_pcm_sframes_t>(frames - first));
    report(posted.id, lastEnd);
    // The caller returns when the queue is down to the hand-over lead, or at the note's end if
    // less was queued; the silence after the note keeps the queue at that level, so a rest lasts
    // what it should.
    const auto callerEnd = note.posted + milliseconds(note.duration);
    callerReturn = returnTime(lastEnd, callerEnd);
    silenceFrames = std::clamp(framesFor(lastEnd - callerEnd), framesFor(LeastSilence),
                               framesFor(HandOverLead));
    return writeWave(step, frames - first);
}

void AlsaTone::Worker::run()
{
    std::unique_lock lock(mutex);
    const auto woken = [this] { return quitting() || prepareAsked || hasWaiting(); };
    // Opened only ahead of need: the sound server's client libraries are not loaded, and their
    // memory not taken, while no note is near.
    lastEnd = SteadyClock::now();
    while (!quitting()) {
        if (prepareAsked) {
            prepareAsked = false;
            lock.unlock();
            if (!pcm)
                open();
            lock.lock();
        } else if (const auto note = take()) {
            lock.unlock();
            // A note the caller has stopped waiting for is not played late.
            if (SteadyClock::now() < note->job.posted + milliseconds(note->job.duration)) {
                if (!sound(*note)) {
                    close();
                    report(note->id, std::nullopt);
                }
            }
            lock.lock();
        } else if (!pcm) {
            wake.wait(lock, woken);
        } else if (!streaming) {
            if (!wake.wait_until(lock, std::max(lastEnd + IdleClose, preparedUntil), woken)) {
                lock.unlock();
                close();
                lock.lock();
            }
        } else {
            // The device is only touched unlocked: a stalled server must not block the caller.
            lock.unlock();
            const auto next = keepFed();
            lock.lock();
            if (next)
                wake.wait_until(lock, *next, woken);
        }
    }
    lock.unlock();
    close();
}

AlsaTone::AlsaTone() = default;

AlsaTone::~AlsaTone()
{
    if (m_worker)
        m_worker->stop();
}

AlsaTone::Worker& AlsaTone::worker()
{
    if (!m_worker)
        m_worker = SoundThread::launch<Worker>();
    return *m_worker;
}

void AlsaTone::prepare()
{
    Worker& worker = this->worker();
    const std::lock_guard lock(worker.mutex);
    worker.preparedUntil = SteadyClock::now() + PreparedHold;
    worker.prepareAsked = true;
    worker.wake.notify_all();
}

bool AlsaTone::play(DWORD frequency, DWORD duration)
{
    const auto start = SteadyClock::now();
    const auto noteEnd = start + milliseconds(duration);
    auto returnAt = noteEnd;
    Worker& worker = this->worker();
    std::unique_lock lock(worker.mutex);
    // A note still waiting means the worker is stuck in the device: this one is a silent wait.
    if (!worker.hasWaiting()) {
        const std::uint64_t id = worker.post(Note{frequency, duration, start});
        if (worker.waitAnswered(lock, id, noteEnd) && worker.startedEnd) {
            returnAt = returnTime(*worker.startedEnd, noteEnd);
        }
    }
    lock.unlock();
    std::this_thread::sleep_until(returnAt);
    return true;
}
