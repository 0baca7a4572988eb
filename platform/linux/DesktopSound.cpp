#include "platform/linux/DesktopSound.h"

#include "platform/linux/SoundWorker.h"

#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <deque>
#include <variant>

namespace {

Q_LOGGING_CATEGORY(lcSound, "zumbeta.sound")

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The mixer's questions are small: a server that takes longer is taken for one that is gone.
constexpr milliseconds MixerPatience(1000);
// An alarm's output goes back once its last sound has played; a sound file may be long.
constexpr std::chrono::minutes LongestSound(15);
// A server that does not connect within this is taken for none.
constexpr milliseconds ConnectPatience(1000);
// At the exit, a raised output is put back within this.
constexpr milliseconds ExitRestore(1000);

constexpr pa_volume_t AudibleVolume = PA_VOLUME_NORM * DesktopSound::AudiblePercent / 100;

pa_volume_t loudest(const pa_cvolume& volume)
{
    return volume.channels ? *std::max_element(volume.values, volume.values + volume.channels)
                           : PA_VOLUME_MUTED;
}

int percent(const pa_cvolume& volume)
{
    return static_cast<int>((std::uint64_t{loudest(volume)} * 100 + PA_VOLUME_NORM / 2) /
                            PA_VOLUME_NORM);
}

bool audible(const PulseClient::Level& level)
{
    return !level.muted && loudest(level.volume) >= AudibleVolume;
}

// The journal speaks of an alarm by its time: "the alarm of 7:05".
QString timeText(QTime alarm)
{
    return alarm.toString(QStringLiteral("H:mm"));
}

struct Connect {};
struct Check {
    QTime alarm;
};
struct Raise {
    QTime alarm;
};
struct Restore {};
using MixerJob = std::variant<Connect, Check, Raise, Restore>;

// "the output is muted at 5 %" and "unmuted and raised to 40 %", as the level asks.
QString foundText(const PulseClient::Level& level)
{
    const bool quiet = loudest(level.volume) < AudibleVolume;
    const QString at = QStringLiteral("at %1 %").arg(percent(level.volume));
    if (!level.muted)
        return at;
    return quiet ? QStringLiteral("muted ") + at : QStringLiteral("muted");
}

// What an alarm does to the output: done ("unmuted and raised to 40 %"), or to come ("unmute it
// and raise it to 40 %").
QString changeText(const PulseClient::Level& level, bool done)
{
    QStringList changes;
    if (level.muted)
        changes << (done ? QStringLiteral("unmuted") : QStringLiteral("unmute it"));
    if (loudest(level.volume) < AudibleVolume)
        changes << (done ? QStringLiteral("raised to %1 %") : QStringLiteral("raise it to %1 %"))
                       .arg(DesktopSound::AudiblePercent);
    return changes.join(QStringLiteral(" and "));
}

} // namespace

// The thread that asks the server about the output and sets it, one job after another in the
// order they were asked for.
struct DesktopSound::Mixer final : SoundThread {
    explicit Mixer(std::shared_ptr<PulseClient> client) : client(std::move(client)) {}

    // Under `mutex`.
    void post(MixerJob job)
    {
        jobs.push_back(std::move(job));
        wake.notify_all();
    }
    // Under `mutex`: waits until every job posted so far is done, or the deadline.
    void waitDone(std::unique_lock<std::mutex>& lock, Clock::time_point deadline)
    {
        answered.wait_until(lock, deadline, [this] { return (jobs.empty() && !busy) || exited(); });
    }

    void run() override;
    void check(const Check& job);
    void raise(const Raise& job);
    void restore();
    bool ringsAgain();

    const std::shared_ptr<PulseClient> client;
    std::deque<MixerJob> jobs;
    bool busy = false;
    // Owned by the thread: what an alarm changed, to put back.
    struct Raised {
        std::uint32_t sink;
        PulseClient::Level found;
        PulseClient::Level set;
    };
    std::optional<Raised> raised;
};

void DesktopSound::Mixer::run()
{
    std::unique_lock lock(mutex);
    while (true) {
        wake.wait(lock, [this] { return quitting() || !jobs.empty(); });
        if (quitting())
            return;
        const MixerJob job = std::move(jobs.front());
        jobs.pop_front();
        busy = true;
        lock.unlock();
        if (const auto* asked = std::get_if<Check>(&job))
            check(*asked);
        else if (const auto* ringing = std::get_if<Raise>(&job))
            raise(*ringing);
        else if (std::holds_alternative<Restore>(job))
            restore();
        else
            client->connect(MixerPatience);
        lock.lock();
        busy = false;
        answered.notify_all();
    }
}

void DesktopSound::Mixer::check(const Check& job)
{
    const auto sink = client->defaultSink(MixerPatience);
    if (!sink || audible(sink->level))
        return;
    qCWarning(lcSound).noquote() << "the output is" << foundText(sink->level) + ": the alarm of"
                                 << timeText(job.alarm) << "will" << changeText(sink->level, false)
                                 << "while it rings";
}

void DesktopSound::Mixer::raise(const Raise& job)
{
    // Rung again before the last ringing's output was put back: what was found then still holds.
    if (raised)
        return;
    const QString time = timeText(job.alarm);
    const auto sink = client->defaultSink(MixerPatience);
    if (!sink) {
        static std::atomic_bool said{false};
        if (!said.exchange(true))
            qCWarning(lcSound).noquote()
                << "no sound server answers: the output's mute and volume were not checked for "
                   "the alarm of"
                << time;
        return;
    }
    if (audible(sink->level))
        return;
    PulseClient::Level set = sink->level;
    set.muted = false;
    for (std::uint8_t channel = 0; channel < set.volume.channels; ++channel)
        set.volume.values[channel] = std::max(set.volume.values[channel], AudibleVolume);
    if (!client->setLevel(sink->index, set, MixerPatience)) {
        qCWarning(lcSound).noquote()
            << "the output could not be made audible for the alarm of" << time;
        return;
    }
    raised = Raised{sink->index, sink->level, set};
    qCInfo(lcSound).noquote() << "the output was" << foundText(sink->level) + ":"
                              << changeText(sink->level, true) << "for the alarm of" << time;
}

// Under `mutex`.
bool DesktopSound::Mixer::ringsAgain()
{
    return std::any_of(jobs.begin(), jobs.end(),
                       [](const MixerJob& job) { return std::holds_alternative<Raise>(job); });
}

void DesktopSound::Mixer::restore()
{
    if (!raised)
        return;
    // The output goes back once the alarm's sounds are over, or the longest of them would be; a
    // new ringing keeps it as it is.
    const auto deadline = Clock::now() + LongestSound;
    while (!client->waitForNoStreams(std::min(deadline, Clock::now() + milliseconds(200))) &&
           Clock::now() < deadline) {
        const std::lock_guard lock(mutex);
        if (quitting() || ringsAgain())
            return;
    }
    const auto now = client->sink(raised->sink, MixerPatience);
    // A person who set the output meanwhile keeps what they set.
    if (now && now->level.matches(raised->set))
        client->setLevel(raised->sink, raised->found, MixerPatience);
    raised.reset();
}

DesktopSound::DesktopSound(PulseClient::Identity identity)
    : m_client(std::make_shared<PulseClient>(std::move(identity)))
{
}

DesktopSound::~DesktopSound()
{
    if (!m_mixer)
        return;
    {
        std::unique_lock lock(m_mixer->mutex);
        m_mixer->post(Restore{});
        m_mixer->waitDone(lock, Clock::now() + ExitRestore);
    }
    m_mixer->stop();
}

DesktopSound::Mixer& DesktopSound::mixer()
{
    const std::lock_guard lock(m_mutex);
    if (!m_mixer)
        m_mixer = SoundThread::launch<Mixer>(m_client);
    return *m_mixer;
}

QString DesktopSound::mediaName()
{
    const std::lock_guard lock(m_mutex);
    if (m_ringing)
        return m_alarmName;
    return m_soundsName.isEmpty() ? QStringLiteral("Zumbeta") : m_soundsName;
}

std::unique_ptr<PlaybackStream> DesktopSound::openPlayback(const PlaybackStream::Format& format,
                                                           PlaybackFailure& failure)
{
    const auto now = Clock::now();
    const auto recent = [now](const std::optional<Clock::time_point>& failed) {
        return failed && now < *failed + RetryPause;
    };
    bool askServer = false;
    {
        const std::lock_guard lock(m_mutex);
        if (recent(m_failed)) {
            failure = m_failure;
            return nullptr;
        }
        askServer = !recent(m_serverSilent);
    }
    // A server that answers plays the sound, or refuses it; ALSA is for a desktop without one.
    const bool serverAnswers = askServer && m_client->connect(ConnectPatience);
    auto stream = serverAnswers ? m_client->openStream(format, mediaName(), failure)
                                : openAlsaPlayback(format, failure);
    const std::lock_guard lock(m_mutex);
    if (askServer && !serverAnswers)
        m_serverSilent = now;
    m_failed = stream ? std::nullopt : std::optional(now);
    m_failure = failure;
    return stream;
}

void DesktopSound::prepare()
{
    // The connection is made on the mixer's thread, so the caller does not wait for it.
    Mixer& mixer = this->mixer();
    const std::lock_guard lock(mixer.mutex);
    mixer.post(Connect{});
}

void DesktopSound::nameSounds(const QString& name)
{
    const std::lock_guard lock(m_mutex);
    m_soundsName = name;
}

void DesktopSound::beginRinging(const QString& alarmName, QTime alarm)
{
    {
        const std::lock_guard lock(m_mutex);
        m_alarmName = alarmName;
        m_ringing = true;
    }
    Mixer& mixer = this->mixer();
    const std::lock_guard lock(mixer.mutex);
    mixer.post(Raise{alarm});
}

void DesktopSound::endRinging()
{
    m_ringing = false;
    Mixer& mixer = this->mixer();
    const std::lock_guard lock(mixer.mutex);
    mixer.post(Restore{});
}

void DesktopSound::checkAudible(QTime alarm)
{
    Mixer& mixer = this->mixer();
    const std::lock_guard lock(mixer.mutex);
    mixer.post(Check{alarm});
}
