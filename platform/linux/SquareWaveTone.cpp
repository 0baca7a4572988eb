#include "platform/linux/SquareWaveTone.h"

#include "platform/linux/DesktopSound.h"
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
// A stream that is not playing starts with this much silence, so the sound runs that far behind
// the caller: it learns that each note is over while the next can still join it. Short, as it
// delays the first sound.
constexpr auto StartLead = milliseconds(15);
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
// A stream that takes no sound for this long is taken for one whose server stalled.
constexpr auto StallLimit = milliseconds(2000);

long framesFor(std::chrono::nanoseconds span)
{
    return static_cast<long>(span.count() * SampleRate / 1'000'000'000LL);
}

// In whole seconds and the rest, so the longest note Beep takes (49 days) cannot overflow.
std::chrono::nanoseconds spanOf(long frames)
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
                      noteEnd + milliseconds(SquareWaveTone::StallMarginMs));
}

struct Note {
    DWORD frequency;
    DWORD duration;
    SteadyClock::time_point posted;
};

} // namespace

// A note is answered when its sound has started.
struct SquareWaveTone::Worker final : SoundWorker<Note> {
    explicit Worker(std::shared_ptr<DesktopSound> output) : output(std::move(output)) {}

    const std::shared_ptr<DesktopSound> output;
    // When the sound of the note answered last runs out (nullopt: it failed).
    std::optional<SteadyClock::time_point> startedEnd;

    // Owned by the worker thread alone.
    std::unique_ptr<PlaybackStream> stream;
    bool streaming = false;
    // Notes are made a buffer's worth at a time, so a note of any length takes this much memory.
    std::vector<int16_t> block;
    double phase = 0.0;
    SteadyClock::time_point lastEnd;
    SteadyClock::time_point callerReturn;
    long silenceFrames = 0;
    SteadyClock::time_point keptSince;

    void run() override;
    bool open();
    void close();
    void rest();
    bool write(const int16_t* samples, long count);
    bool writeWave(double step, std::uint64_t frames);
    long queued();
    std::optional<SteadyClock::time_point> keepFed();
    void idle();
    void report(std::uint64_t id, std::optional<SteadyClock::time_point> end);
    bool sound(const Posted& posted);
};

bool SquareWaveTone::Worker::open()
{
    PlaybackFailure failure;
    stream = output->openPlayback({SampleRate, 1, std::chrono::microseconds(BufferTimeUs),
                                   std::chrono::microseconds(PeriodTimeUs)},
                                  failure);
    if (!stream) {
        // Said once: a looping alarm asks again every few seconds.
        static std::atomic_bool said{false};
        if (!said.exchange(true))
            qCWarning(lcSound).noquote() << "no tone can be played:" << failure.reason;
        return false;
    }
    block.assign(static_cast<size_t>(std::max(stream->bufferFrames(), stream->periodFrames())), 0);
    phase = 0.0;
    streaming = false;
    return true;
}

void SquareWaveTone::Worker::close()
{
    stream.reset();
    streaming = false;
}

// Stops the sound but keeps the stream open and ready for the next note.
void SquareWaveTone::Worker::rest()
{
    streaming = false;
    if (!stream->rest())
        close();
}

// The frames still to be heard.
long SquareWaveTone::Worker::queued()
{
    return stream->queued();
}

bool SquareWaveTone::Worker::write(const int16_t* samples, long count)
{
    while (count > 0) {
        const long n = stream->write(samples, count, StallLimit);
        if (n <= 0)
            return false;
        samples += n;
        count -= n;
    }
    return true;
}

// The next frames of the note's square wave, block by block; a long note ends early when the
// tone is being destroyed.
bool SquareWaveTone::Worker::writeWave(double step, std::uint64_t frames)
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
std::optional<SteadyClock::time_point> SquareWaveTone::Worker::keepFed()
{
    const auto now = SteadyClock::now();
    if (now >= lastEnd + IdleClose) {
        idle();
        return std::nullopt;
    }
    long have = queued();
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
        have += static_cast<long>(silence.size());
    }
    return now + spanOf(have - silenceFrames);
}

// No note came for a while: an alarm that rings keeps its stream, resting, so the mixer's entry
// stays put; otherwise the stream goes.
void SquareWaveTone::Worker::idle()
{
    if (!output->keepsStreams()) {
        close();
        return;
    }
    if (streaming)
        rest();
    keptSince = SteadyClock::now();
}

void SquareWaveTone::Worker::report(std::uint64_t id, std::optional<SteadyClock::time_point> end)
{
    const std::lock_guard lock(mutex);
    startedEnd = end;
    answer(id);
}

bool SquareWaveTone::Worker::sound(const Posted& posted)
{
    // A stream kept through a rest may have been ended by a server that restarted meanwhile.
    if (stream && stream->room() < 0)
        close();
    if (!stream && !open())
        return false;
    stream->name(output->mediaName());
    const Note& note = posted.job;
    const std::uint64_t frames = std::uint64_t{note.duration} * SampleRate / 1000;
    const double step = static_cast<double>(note.frequency) / SampleRate;
    // The first part goes in at once, so the caller can be told when the note will end; the rest
    // follows as the stream makes room.
    if (!streaming) {
        const std::vector<int16_t> lead(static_cast<size_t>(framesFor(StartLead)), 0);
        if (!write(lead.data(), static_cast<long>(lead.size())))
            return false;
    }
    const long room = stream->room();
    if (room < 0)
        return false;
    const auto first =
        std::min(frames, static_cast<std::uint64_t>(std::max(room, stream->periodFrames())));
    if (!writeWave(step, first))
        return false;
    streaming = true;
    const long ahead = queued();
    if (ahead < 0)
        return false;
    lastEnd = SteadyClock::now() + spanOf(ahead + static_cast<long>(frames - first));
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

void SquareWaveTone::Worker::run()
{
    std::unique_lock lock(mutex);
    const auto woken = [this] { return quitting() || hasWaiting(); };
    lastEnd = SteadyClock::now();
    while (!quitting()) {
        if (const auto note = take()) {
            lock.unlock();
            // A note the caller has stopped waiting for is not played late.
            if (SteadyClock::now() < note->job.posted + milliseconds(note->job.duration)) {
                if (!sound(*note)) {
                    close();
                    report(note->id, std::nullopt);
                }
            }
            lock.lock();
        } else if (!stream) {
            wake.wait(lock, woken);
        } else if (!streaming) {
            if (!wake.wait_until(lock, std::max(lastEnd, keptSince) + IdleClose, woken)) {
                lock.unlock();
                idle();
                lock.lock();
            }
        } else {
            // The stream is only touched unlocked: a stalled server must not block the caller.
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

SquareWaveTone::SquareWaveTone(std::shared_ptr<DesktopSound> output) : m_output(std::move(output))
{
}

SquareWaveTone::~SquareWaveTone()
{
    if (m_worker)
        m_worker->stop();
}

SquareWaveTone::Worker& SquareWaveTone::worker()
{
    if (!m_worker)
        m_worker = SoundThread::launch<Worker>(m_output);
    return *m_worker;
}

// The server is reached ahead; the stream itself opens with the first note, so no entry shows
// in the mixer, and the output may sleep, while nothing plays.
void SquareWaveTone::prepare()
{
    m_output->prepare();
}

bool SquareWaveTone::play(DWORD frequency, DWORD duration)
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
