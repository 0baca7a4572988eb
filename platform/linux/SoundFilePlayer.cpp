#include "platform/linux/SoundFilePlayer.h"

#include "platform/linux/AlsaOutput.h"
#include "platform/linux/SoundWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <dlfcn.h>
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
constexpr unsigned LatencyUs = 500000;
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
    void* library = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qCWarning(lcSound) << "cannot load the sound file library:" << dlerror();
        return std::nullopt;
    }
    const SndFileLibrary api{
        reinterpret_cast<decltype(&sf_open_fd)>(dlsym(library, "sf_open_fd")),
        reinterpret_cast<decltype(&sf_close)>(dlsym(library, "sf_close")),
        reinterpret_cast<decltype(&sf_readf_short)>(dlsym(library, "sf_readf_short"))};
    if (!api.openFd || !api.close || !api.readShort) {
        qCWarning(lcSound) << "the sound file library lacks a function it should have";
        dlclose(library);
        return std::nullopt;
    }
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
    explicit Worker(QString fallback) : defaultSound(std::move(fallback)) {}

    const QString defaultSound;

    void run() override;
    void play(const SoundRequest& request, std::uint64_t id);
};

void SoundFilePlayer::Worker::play(const SoundRequest& request, std::uint64_t id)
{
    const auto decoder = openWithFallback(request.candidates, request.flags, defaultSound);
    if (!decoder) {
        if (!(request.flags & SND_NODEFAULT))
            warnOnce(noSoundFileSaid, "neither the sound file nor the default sound could be read");
        return;
    }
    if (superseded(id))
        return;
    int error = 0;
    snd_pcm_t* pcm = openDefaultPlayback(SND_PCM_NONBLOCK, error);
    const auto channels = static_cast<unsigned>(decoder->channels());
    if (pcm)
        error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, channels,
                                   static_cast<unsigned>(decoder->rate()), 1, LatencyUs);
    if (error < 0) {
        // A device held by another program fails the setting up, not the opening.
        warnOnce(noSoundDeviceSaid,
                 error == -EINVAL
                     ? QStringLiteral("the sound device refused the sound's format")
                     : "the sound device could not be opened: " + alsaErrorText(error));
        if (pcm)
            snd_pcm_close(pcm);
        return;
    }
    // Small blocks, so a replacing sound or the exit is noticed promptly.
    const long blockFrames = std::max(1, decoder->rate() / 50);
    std::vector<short> block(static_cast<size_t>(blockFrames) * channels);
    auto lastProgress = SteadyClock::now();
    bool stopped = false;
    long frames = 0;
    long offset = 0;
    while (!stopped) {
        if (offset == frames) {
            frames = decoder->read(block.data(), blockFrames);
            offset = 0;
            if (frames <= 0)
                break;
        }
        const snd_pcm_sframes_t written =
            snd_pcm_writei(pcm, block.data() + static_cast<size_t>(offset) * channels,
                           static_cast<snd_pcm_uframes_t>(frames - offset));
        if (written > 0) {
            offset += written;
            lastProgress = SteadyClock::now();
        } else if (written == -EAGAIN) {
            snd_pcm_wait(pcm, 20);
        } else if (written < 0 && snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) {
            stopped = true;
        }
        stopped = stopped || superseded(id) || SteadyClock::now() - lastProgress > StallLimit;
    }
    if (!stopped && snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED)
        snd_pcm_start(pcm); // a sound shorter than the start threshold
    // Let the queued end play out, unless replaced or the device stopped taking sound.
    const auto drainLimit = SteadyClock::now() + milliseconds(LatencyUs / 1000) + StallLimit;
    while (!stopped && SteadyClock::now() < drainLimit && !superseded(id)) {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING || snd_pcm_delay(pcm, &delay) < 0 ||
            delay <= 0)
            break;
        std::this_thread::sleep_for(std::min<std::chrono::microseconds>(
            milliseconds(20), std::chrono::microseconds(delay * 1'000'000LL / decoder->rate())));
    }
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
}

void SoundFilePlayer::Worker::run()
{
    std::unique_lock lock(mutex);
    while (const auto request = nextJob(lock)) {
        lock.unlock();
        play(request->job, request->id);
        lock.lock();
        answer(request->id);
    }
}

SoundFilePlayer::SoundFilePlayer(QString programDir, QString defaultSound)
    : m_programDir(std::move(programDir)), m_defaultSound(std::move(defaultSound))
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
        m_worker = SoundThread::launch<Worker>(m_defaultSound);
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
