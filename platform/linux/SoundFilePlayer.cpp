#include "platform/linux/SoundFilePlayer.h"

#include "platform/linux/DesktopSound.h"
#include "platform/linux/SoundLibrary.h"
#include "platform/linux/SoundWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcSound, "zumbeta.sound")

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A file's sound is not timed to the note as the beeper's is: half a second queued ahead
// carries it through a machine too busy to feed the device for a moment.
constexpr std::chrono::microseconds Latency(500000);
constexpr std::chrono::microseconds Period(20000);
// Writing waits for room in steps this long, so a replacing sound is noticed promptly.
constexpr milliseconds WriteStep(20);
// A stream kept for a ringing alarm is looked at this often, to go once the alarm is over.
constexpr milliseconds KeptLookAgain(600);
// A device that takes no sound for this long is given up, so a stalled server ends the sound.
constexpr auto StallLimit = milliseconds(2000);
// The most a sound server plays (PulseAudio's and PipeWire's limits); a file beyond them is
// unplayable, and its block of samples would take gigabytes.
constexpr int MaxRate = 384000;
constexpr int MaxChannels = 32;

std::unique_ptr<SoundFilePlayer::Decoder> openWithFallback(const QStringList& candidates,
                                                           UINT flags, const QString& defaultSound)
{
    for (const QString& path : candidates) {
        if (auto decoder = SoundFilePlayer::Decoder::open(path))
            return decoder;
    }
    if (flags & SND_NODEFAULT)
        return nullptr;
    return SoundFilePlayer::Decoder::open(defaultSound);
}

// The base-directory convention ignores a relative XDG_DATA_HOME.
QString userDataFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(base).filePath(QStringLiteral("zumbeta"));
}

// Said once per process: a looping alarm would repeat it every few seconds.
void warnOnce(std::atomic_bool& said, const QString& what)
{
    if (!said.exchange(true))
        qCWarning(lcSound).noquote() << what;
}

// The sound file library, loaded at the first WAV: linked, it would bring its seven codec
// libraries into every idle program.
struct SndFileLibrary {
    decltype(&sf_open_fd) openFd;
    decltype(&sf_close) close;
    decltype(&sf_readf_short) readShort;
};

std::optional<SndFileLibrary> loadSndFile()
{
    SndFileLibrary api{};
    const auto resolve = [&api](void* library) {
        return resolveFunction(library, "sf_open_fd", api.openFd) &&
               resolveFunction(library, "sf_close", api.close) &&
               resolveFunction(library, "sf_readf_short", api.readShort);
    };
    if (!loadSoundLibrary("libsndfile.so.1", "sound file", resolve))
        return std::nullopt;
    return api;
}

// Loaded once, kept for the life of the process; nullptr when it cannot be loaded.
const SndFileLibrary* sndFile()
{
    static const std::optional<SndFileLibrary> library = loadSndFile();
    return library ? &*library : nullptr;
}

std::atomic_bool noSoundFileSaid{false};
std::atomic_bool noSoundDeviceSaid{false};

struct SoundRequest {
    QStringList candidates;
    UINT flags;
};

} // namespace

std::unique_ptr<SoundFilePlayer::Decoder> SoundFilePlayer::Decoder::open(const QString& path)
{
    const SndFileLibrary* library = sndFile();
    if (path.isEmpty() || !library)
        return nullptr;
    // Opened here rather than by the library, so a program started while the sound plays does
    // not inherit the file (and keep a removable disk busy).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    SF_INFO info{};
    SNDFILE* file = library->openFd(fd, SFM_READ, &info, SF_FALSE);
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    if (info.channels < 1 || info.channels > MaxChannels || info.samplerate < 1 ||
        info.samplerate > MaxRate) {
        library->close(file);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<Decoder>(new Decoder(file, fd, path, info.samplerate, info.channels));
}

SoundFilePlayer::Decoder::Decoder(void* file, int fd, QString path, int rate, int channels)
    : m_file(file), m_fd(fd), m_path(std::move(path)), m_rate(rate), m_channels(channels)
{
}

SoundFilePlayer::Decoder::~Decoder()
{
    sndFile()->close(static_cast<SNDFILE*>(m_file));
    ::close(m_fd);
}

long SoundFilePlayer::Decoder::read(short* samples, long frames)
{
    return static_cast<long>(sndFile()->readShort(static_cast<SNDFILE*>(m_file), samples, frames));
}

// A request is answered when its sound is over.
struct SoundFilePlayer::Worker final : SoundWorker<SoundRequest> {
    Worker(std::shared_ptr<DesktopSound> output, QString fallback)
        : output(std::move(output)), defaultSound(std::move(fallback))
    {
    }

    const std::shared_ptr<DesktopSound> output;
    const QString defaultSound;
    // Owned by the thread: the stream of the last sound, kept for the next one a while, and while
    // an alarm rings.
    std::unique_ptr<PlaybackStream> stream;
    std::pair<unsigned, unsigned> streamFormat;

    void run() override;
    bool openFor(const Decoder& decoder);
    void play(const SoundRequest& request, std::uint64_t id);
};

// The stream kept from the last sound, when it suits this one; else a new one.
bool SoundFilePlayer::Worker::openFor(const Decoder& decoder)
{
    const PlaybackStream::Format format{static_cast<unsigned>(decoder.rate()),
                                        static_cast<unsigned>(decoder.channels()), Latency, Period};
    // A kept stream may have been ended by a server that restarted meanwhile.
    if (stream && streamFormat == std::pair(format.rate, format.channels) && stream->room() >= 0) {
        stream->name(output->mediaName());
        return true;
    }
    stream.reset();
    PlaybackFailure failure;
    stream = output->openPlayback(format, failure);
    if (!stream) {
        warnOnce(noSoundDeviceSaid,
                 failure.formatRefused
                     ? QStringLiteral("the sound device refused the sound's format")
                     : "the sound device could not be opened: " + failure.reason);
        return false;
    }
    streamFormat = {format.rate, format.channels};
    return true;
}

void SoundFilePlayer::Worker::play(const SoundRequest& request, std::uint64_t id)
{
    const auto decoder = openWithFallback(request.candidates, request.flags, defaultSound);
    if (!decoder) {
        if (!(request.flags & SND_NODEFAULT))
            warnOnce(noSoundFileSaid, "neither the sound file nor the default sound could be read");
        return;
    }
    if (superseded(id) || !openFor(*decoder))
        return;
    // Small blocks, so a replacing sound or the exit is noticed promptly.
    const long blockFrames = std::max(1, decoder->rate() / 50);
    const auto channels = static_cast<size_t>(decoder->channels());
    std::vector<short> block(static_cast<size_t>(blockFrames) * channels);
    auto lastProgress = SteadyClock::now();
    bool failed = false;
    long frames = 0;
    long offset = 0;
    while (!failed && !superseded(id)) {
        if (offset == frames) {
            frames = decoder->read(block.data(), blockFrames);
            offset = 0;
            if (frames <= 0)
                break;
        }
        const long written = stream->write(block.data() + static_cast<size_t>(offset) * channels,
                                           frames - offset, WriteStep);
        if (written > 0) {
            offset += written;
            lastProgress = SteadyClock::now();
        }
        failed = written < 0 || SteadyClock::now() - lastProgress > StallLimit;
    }
    // Let the queued end play out, unless replaced or the device stopped taking sound.
    const auto drainLimit = SteadyClock::now() + Latency + StallLimit;
    while (!failed && SteadyClock::now() < drainLimit && !superseded(id)) {
        const long queued = stream->queued();
        if (queued <= 0)
            break;
        std::this_thread::sleep_for(std::min<std::chrono::microseconds>(
            WriteStep, std::chrono::microseconds(queued * 1'000'000LL / decoder->rate())));
    }
    // The stream is kept for the sound that replaces this one, and while an alarm rings for its
    // next repetition, so the mixer's entry stays put.
    if (!failed && stream->rest())
        return;
    stream.reset();
}

void SoundFilePlayer::Worker::run()
{
    std::unique_lock lock(mutex);
    while (!quitting()) {
        if (const auto request = take()) {
            lock.unlock();
            play(request->job, request->id);
            lock.lock();
            answer(request->id);
        } else if (!stream) {
            wake.wait(lock, [this] { return quitting() || hasWaiting(); });
        } else if (!wake.wait_for(lock, KeptLookAgain,
                                  [this] { return quitting() || hasWaiting(); })) {
            // The stream kept from the last sound goes, unless an alarm rings on.
            if (!output->keepsStreams()) {
                lock.unlock();
                stream.reset();
                lock.lock();
            }
        }
    }
    lock.unlock();
    stream.reset();
}

SoundFilePlayer::SoundFilePlayer(std::shared_ptr<DesktopSound> output, QString programDir,
                                 QString defaultSound)
    : m_output(std::move(output)), m_programDir(std::move(programDir)),
      m_defaultSound(std::move(defaultSound))
{
}

SoundFilePlayer::~SoundFilePlayer()
{
    if (m_worker)
        m_worker->stop();
}

QStringList SoundFilePlayer::candidates(const QString& soundName) const
{
    if (soundName.isEmpty())
        return {};
    if (QDir::isAbsolutePath(soundName))
        return {soundName};
    const QString programFolder =
        m_programDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_programDir;
    return {QDir(programFolder).filePath(soundName), QDir(userDataFolder()).filePath(soundName)};
}

std::unique_ptr<SoundFilePlayer::Decoder> SoundFilePlayer::openForPlaying(const QString& soundName,
                                                                          UINT flags) const
{
    return openWithFallback(candidates(soundName), flags, m_defaultSound);
}

BOOL SoundFilePlayer::sndPlaySound(const QString& soundName, UINT flags)
{
    if (!m_worker)
        m_worker = SoundThread::launch<Worker>(m_output, m_defaultSound);
    Worker& worker = *m_worker;
    std::unique_lock lock(worker.mutex);
    if (soundName.isEmpty()) {
        worker.cancel(); // stops the sound playing and plays nothing
        return TRUE;
    }
    const std::uint64_t id = worker.post(SoundRequest{candidates(soundName), flags});
    if (!(flags & SND_ASYNC))
        worker.waitAnswered(lock, id);
    return TRUE;
}
