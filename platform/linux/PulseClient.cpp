/*
 * Plays 16-bit sound through PulseAudio's client library, and reads and sets the volume and mute
 * of the server's sinks. The library's threaded main loop runs the callbacks; calling threads take
 * its lock, send a request and sleep in waitOn() until a callback wakes them or a deadline passes.
 * started() makes the loop once, connectLocked() makes or renews the context, and ask() and
 * openStream() build on both. An open stream refers back to its client and is counted there, so
 * streams must go before the client does.
 */
#include "platform/linux/PulseClient.h"

#include "platform/linux/PulseLibrary.h"

#include <QLoggingCategory>

#include <algorithm>
#include <charconv>
#include <type_traits>

namespace {

Q_LOGGING_CATEGORY(lcSound, "zumbeta.sound")

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A stream is opened, or found refused, within this; a stalled server then fails the sound.
constexpr milliseconds OpenPatience(1000);
// Stale timing (a new stream's, or after a flush) is asked for and waited for this long.
constexpr milliseconds TimingPatience(100);
// While a stream holds its whole budget, room is looked for at this step.
constexpr milliseconds RoomStep(5);

// Callbacks run on the main loop's thread with its lock held: they only wake the waiters.
void wakeWaiters(pa_threaded_mainloop* mainloop)
{
    // Wakes whichever threads wait on this loop, so each checks its own condition again; 0 means
    // the callback does not wait for them.
    pulseLibrary()->threaded_mainloop_signal(mainloop, 0);
}

// The state callback of a context, a stream or an operation, given the main loop.
template <typename Object> void wakeOnChange(Object*, void* mainloop)
{
    wakeWaiters(static_cast<pa_threaded_mainloop*>(mainloop));
}

struct Deadline {
    pa_threaded_mainloop* mainloop;
    bool passed = false;
};

// Under the main loop's lock: waits until `done` or the deadline. The deadline is a timer of the
// main loop, so a wait ends on time with nothing else happening.
template <typename Done>
bool waitOn(pa_threaded_mainloop* mainloop, pa_context* context, Clock::time_point deadline,
            Done done)
{
    const PulseFunctions& pa = *pulseLibrary();
    if (done())
        return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0)
        return false;
    Deadline timer{mainloop};
    // The wait below gives up the lock while it sleeps, so another thread may drop the context;
    // this reference keeps it alive.
    pa.context_ref(context);
    pa_time_event* event = pa.context_rttime_new(
        context, pa.rtclock_now() + static_cast<pa_usec_t>(left.count()),
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
            auto* timer = static_cast<Deadline*>(data);
            timer->passed = true;
            wakeWaiters(timer->mainloop);
        },
        &timer);
    // Another waiter's event can end a wait early, hence the loop. Without a timer nothing would
    // bound it, so a null event skips it.
    while (!done() && !timer.passed && event)
        pa.threaded_mainloop_wait(mainloop);
    // The timer points into this frame, so it is freed before returning, fired or not.
    if (event) {
        pa_mainloop_api* api = pa.threaded_mainloop_get_api(mainloop);
        api->time_free(event);
    }
    pa.context_unref(context);
    return done();
}

// Under the lock: waits for an operation to end. One that did not is cancelled, so its callback,
// which writes into the caller's frame, never runs later.
bool finish(pa_threaded_mainloop* mainloop, pa_context* context, pa_operation* operation,
            Clock::time_point deadline)
{
    const PulseFunctions& pa = *pulseLibrary();
    if (!operation)
        return false;
    pa.operation_set_state_callback(operation, wakeOnChange<pa_operation>, mainloop);
    // A cancelled operation, as when its context ends, is no longer running either. True therefore
    // says only that nothing is pending; a caller that needs an answer looks at the variable its
    // callback fills.
    const bool done = waitOn(mainloop, context, deadline, [&] {
        return pa.operation_get_state(operation) != PA_OPERATION_RUNNING;
    });
    if (!done)
        pa.operation_cancel(operation);
    pa.operation_unref(operation);
    return done;
}

// WirePlumber 0.5, which came with PipeWire 1.0, knows an alarm role; before it, and on
// PulseAudio, the nearest of PulseAudio's roles is an event's.
QString alarmRole(const char* serverName)
{
    const std::string_view name = serverName ? serverName : "";
    const auto at = name.find("PipeWire ");
    if (at == std::string_view::npos)
        return QStringLiteral("event");
    const std::string_view version = name.substr(at + 9);
    // "PulseAudio (on PipeWire 1.0.5)" gives 1 and the alarm role; the same with 0.3.65 gives 0
    // and an event's. Text that is no number leaves 0.
    int major = 0;
    std::from_chars(version.data(), version.data() + version.size(), major);
    return major >= 1 ? QStringLiteral("Alarm") : QStringLiteral("event");
}

// A sink's answer, into the caller's optional.
void keepSink(pa_context*, const pa_sink_info* info, int, void* into)
{
    // The library closes the list, or reports an error, with a null info. Ignoring it keeps a sink
    // already stored and leaves the optional empty otherwise.
    if (info)
        *static_cast<std::optional<PulseClient::Sink>*>(into) =
            PulseClient::Sink{info->index, QString::fromUtf8(info->name),
                              PulseClient::Level{info->mute != 0, info->volume}};
}

pa_cvolume fullVolume(unsigned channels)
{
    pa_cvolume volume{};
    volume.channels = static_cast<std::uint8_t>(std::min<unsigned>(channels, PA_CHANNELS_MAX));
    std::fill_n(volume.values, volume.channels, PA_VOLUME_NORM);
    return volume;
}

} // namespace

// The main loop's lock, held for a scope.
class PulseClient::Locked {
public:
    explicit Locked(const PulseClient& client) : m_client(client)
    {
        m_client.m_pa->threaded_mainloop_lock(m_client.m_mainloop);
    }
    ~Locked() { m_client.m_pa->threaded_mainloop_unlock(m_client.m_mainloop); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    const PulseClient& m_client;
};

class PulseClient::Stream final : public PlaybackStream {
public:
    // Takes over the caller's reference to a connected stream; the destructor gives it back. A
    // stereo frame is 2 * 2 = 4 bytes.
    Stream(PulseClient& client, pa_stream* stream, const Format& format, QString mediaName)
        : m_client(client), m_stream(stream), m_frameBytes(2 * format.channels),
          m_rate(format.rate), m_mediaName(std::move(mediaName))
    {
        m_bufferFrames = framesIn(format.buffer);
        m_periodFrames = std::max(1L, framesIn(format.period));
    }
    ~Stream() override
    {
        {
            const Locked lock(m_client);
            const PulseFunctions& pa = *m_client.m_pa;
            pa.stream_set_state_callback(m_stream, nullptr, nullptr);
            pa.stream_set_write_callback(m_stream, nullptr, nullptr);
            pa.stream_disconnect(m_stream);
            pa.stream_unref(m_stream);
        }
        // Told only after the main loop's lock is released, so a thread that waitForNoStreams()
        // lets go knows this stream has finished with the loop.
        m_client.streamClosed();
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    long room() override
    {
        // With a budget of 4800 frames and 1000 queued there is room for 3800. A latency above the
        // budget gives 0, since a negative number would mean failure.
        const long queued = this->queued();
        return queued < 0 ? -1 : std::max(0L, m_bufferFrames - queued);
    }

    long write(const std::int16_t* samples, long frames, milliseconds patience) override
    {
        // With no patience this takes what fits now. A result below the frames asked for means
        // time ran out; -1 means the stream failed, even if some frames had already gone in.
        const auto deadline = Clock::now() + patience;
        long taken = 0;
        while (taken < frames) {
            // room() takes the lock itself and may wait for timing, so it is called before the
            // lock is taken here.
            const long room = this->room();
            if (room < 0)
                return -1;
            if (room == 0) {
                if (Clock::now() >= deadline)
                    break;
                const Locked lock(m_client);
                // The condition is never true, so this is a sleep of at most 5 ms that lets the
                // main loop run. With 12 ms of patience left it sleeps about 5, 5 and 2 ms.
                waitOn(m_client.m_mainloop, m_client.m_pa->stream_get_context(m_stream),
                       std::min(deadline, Clock::now() + RoomStep), [] { return false; });
                continue;
            }
            const long count = std::min(room, frames - taken);
            const Locked lock(m_client);
            const PulseFunctions& pa = *m_client.m_pa;
            // rest() leaves the stream corked, and samples written then would stay silent, so the
            // first write afterwards uncorks it.
            if (m_corked) {
                m_corked = false;
                // Dropping the reference does not cancel the request; it goes out with nobody
                // waiting for its answer.
                if (pa_operation* uncork = pa.stream_cork(m_stream, 0, nullptr, nullptr))
                    pa.operation_unref(uncork);
            }
            // m_frameBytes / 2 is the channel count: after 100 stereo frames the next sample is at
            // index 200. With no free callback the library copies the samples, so the caller may
            // reuse its buffer at once.
            if (pa.stream_write(m_stream, samples + taken * (m_frameBytes / 2),
                                static_cast<size_t>(count) * m_frameBytes, nullptr, 0,
                                PA_SEEK_RELATIVE) < 0)
                return -1;
            taken += count;
        }
        return taken;
    }

    long queued() override
    {
        const Locked lock(m_client);
        const PulseFunctions& pa = *m_client.m_pa;
        if (pa.stream_get_state(m_stream) != PA_STREAM_READY)
            return -1;
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa.stream_get_latency(m_stream, &latency, &negative) < 0) {
            // No timing yet, or stale after a flush: asked for once.
            finish(m_client.m_mainloop, pa.stream_get_context(m_stream),
                   pa.stream_update_timing_info(m_stream, nullptr, nullptr),
                   Clock::now() + TimingPatience);
            if (pa.stream_get_state(m_stream) != PA_STREAM_READY)
                return -1;
            // Timing that is still missing counts as an empty queue, not a failure, so a stream
            // that has not played yet can be written to.
            if (pa.stream_get_latency(m_stream, &latency, &negative) < 0)
                return 0;
        }
        // 20,000 microseconds at 48,000 Hz are 960 frames. A negative latency counts as nothing
        // queued.
        return negative ? 0 : static_cast<long>(latency * m_rate / 1'000'000);
    }

    // Flushed and corked: a stream kept between an alarm's sounds lets the output sleep.
    bool rest() override
    {
        const Locked lock(m_client);
        const PulseFunctions& pa = *m_client.m_pa;
        if (pa.stream_get_state(m_stream) != PA_STREAM_READY)
            return false;
        if (pa_operation* flush = pa.stream_flush(m_stream, nullptr, nullptr))
            pa.operation_unref(flush);
        // The flag also tells the next write() to uncork. A second rest() in a row flushes again
        // but sends no second cork.
        if (!m_corked) {
            m_corked = true;
            if (pa_operation* cork = pa.stream_cork(m_stream, 1, nullptr, nullptr))
                pa.operation_unref(cork);
        }
        return true;
    }

    // A stream kept from the sound before takes the name of the sound it now plays.
    void name(const QString& mediaName) override
    {
        if (mediaName == m_mediaName)
            return;
        m_mediaName = mediaName;
        const Locked lock(m_client);
        const PulseFunctions& pa = *m_client.m_pa;
        if (pa_operation* renamed =
                pa.stream_set_name(m_stream, m_mediaName.toUtf8().constData(), nullptr, nullptr))
            pa.operation_unref(renamed);
    }

private:
    long framesIn(std::chrono::microseconds span) const
    {
        return static_cast<long>(span.count() * static_cast<long long>(m_rate) / 1'000'000);
    }

    PulseClient& m_client;
    pa_stream* m_stream;
    const long m_frameBytes;
    const long long m_rate;
    bool m_corked = false;
    QString m_mediaName;
};

bool PulseClient::Level::matches(const Level& other) const
{
    // A server may store a volume a step off what was set (PipeWire keeps it as a float).
    constexpr pa_volume_t Step = PA_VOLUME_NORM / 200;
    // Step is 65536 / 200 = 327, about half a percent of full volume: 32768 matches 32900 but not
    // 33100. The smaller value is taken from the larger because the type is unsigned. Channel
    // counts are compared first, so both arrays are read to the same length.
    return muted == other.muted && volume.channels == other.volume.channels &&
           std::equal(volume.values, volume.values + volume.channels, other.volume.values,
                      [](pa_volume_t a, pa_volume_t b) { return (a > b ? a - b : b - a) <= Step; });
}

PulseClient::PulseClient(Identity identity) : m_identity(std::move(identity)) {}

bool PulseClient::started()
{
    // Runs once in the client's life, so a failed start is final and later calls return false.
    // Threads that arrive meanwhile wait for it, and afterwards read m_pa and m_mainloop without a
    // lock. A missing library ends it without the warning.
    std::call_once(m_start, [this] {
        m_pa = pulseLibrary();
        if (!m_pa)
            return;
        m_mainloop = m_pa->threaded_mainloop_new();
        if (m_mainloop && m_pa->threaded_mainloop_start(m_mainloop) < 0) {
            m_pa->threaded_mainloop_free(m_mainloop);
            m_mainloop = nullptr;
        }
        if (!m_mainloop)
            qCWarning(lcSound) << "the sound server's client cannot start its thread";
    });
    return m_mainloop != nullptr;
}

PulseClient::~PulseClient()
{
    if (!m_mainloop)
        return;
    {
        // This lock must be released before the loop is stopped: stopping waits for the loop's
        // thread, which needs the lock to finish.
        const Locked lock(*this);
        if (m_context) {
            m_pa->context_set_state_callback(m_context, nullptr, nullptr);
            m_pa->context_disconnect(m_context);
            m_pa->context_unref(m_context);
        }
    }
    m_pa->threaded_mainloop_stop(m_mainloop);
    m_pa->threaded_mainloop_free(m_mainloop);
}

// The program's name, icon and desktop entry, for the client and each of its streams: a mixer
// shows one or the other.
pa_proplist* PulseClient::identityProperties() const
{
    // The caller owns the list and frees it once a context or stream has been made from it.
    pa_proplist* properties = m_pa->proplist_new();
    m_pa->proplist_sets(properties, PA_PROP_APPLICATION_NAME,
                        m_identity.applicationName.toUtf8().constData());
    m_pa->proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME,
                        m_identity.iconName.toUtf8().constData());
    m_pa->proplist_sets(properties, PA_PROP_APPLICATION_ID,
                        m_identity.applicationId.toUtf8().constData());
    return properties;
}

bool PulseClient::connect(milliseconds patience)
{
    if (!started())
        return false;
    const Locked lock(*this);
    return connectLocked(Clock::now() + patience);
}

bool PulseClient::connectLocked(Clock::time_point deadline)
{
    const PulseFunctions& pa = *m_pa;
    // Settled means ready or ended. Connecting, authorizing and setting the name count as good but
    // not ready, so the wait goes on.
    const auto settled = [this, &pa] {
        return !PA_CONTEXT_IS_GOOD(pa.context_get_state(m_context)) ||
               pa.context_get_state(m_context) == PA_CONTEXT_READY;
    };
    if (m_context && !PA_CONTEXT_IS_GOOD(pa.context_get_state(m_context))) {
        // Ended by the server (restarted, gone): made again. Its streams hold it until they go.
        pa.context_set_state_callback(m_context, nullptr, nullptr);
        pa.context_unref(m_context);
        m_context = nullptr;
    }
    // A context still connecting when an earlier call ran out of time is kept, and this call goes
    // on waiting for it instead of starting over.
    if (!m_context) {
        pa_proplist* properties = identityProperties();
        m_context = pa.context_new_with_proplist(pa.threaded_mainloop_get_api(m_mainloop), nullptr,
                                                 properties);
        pa.proplist_free(properties);
        if (!m_context)
            return false;
        pa.context_set_state_callback(m_context, wakeOnChange<pa_context>, m_mainloop);
        // A desktop without a server is not given one: the sound goes to ALSA.
        if (pa.context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        m_role.clear();
    }
    if (!waitOn(m_mainloop, m_context, deadline, settled) ||
        pa.context_get_state(m_context) != PA_CONTEXT_READY)
        return false;
    if (m_role.isEmpty()) {
        QString role;
        finish(m_mainloop, m_context,
               pa.context_get_server_info(
                   m_context,
                   [](pa_context*, const pa_server_info* info, void* into) {
                       *static_cast<QString*>(into) = alarmRole(info ? info->server_name : "");
                   },
                   &role),
               deadline);
        // Empty only when the callback did not run, as alarmRole() gives a role for a null info
        // too. The next call asks again.
        if (role.isEmpty())
            return false;
        m_role = role;
    }
    return true;
}

template <typename Ask>
std::invoke_result_t<Ask, Clock::time_point> PulseClient::ask(milliseconds patience, Ask question)
{
    // Without a connection the answer is value-initialised: an empty optional, or false for
    // setLevel().
    if (!started())
        return {};
    const Locked lock(*this);
    const auto deadline = Clock::now() + patience;
    if (!connectLocked(deadline))
        return {};
    // Runs under the lock. The deadline covers connecting too: of 500 ms of patience, 300 are left
    // after 200 spent connecting.
    return question(deadline);
}

std::optional<PulseClient::Sink> PulseClient::defaultSink(milliseconds patience)
{
    return ask(patience, [this](Clock::time_point deadline) -> std::optional<Sink> {
        QByteArray name;
        finish(m_mainloop, m_context,
               m_pa->context_get_server_info(
                   m_context,
                   [](pa_context*, const pa_server_info* info, void* into) {
                       if (info && info->default_sink_name)
                           *static_cast<QByteArray*>(into) = info->default_sink_name;
                   },
                   &name),
               deadline);
        // A server without a default sink leaves the name empty, as does an answer that did not
        // come in time.
        if (name.isEmpty())
            return std::nullopt;
        std::optional<Sink> found;
        finish(m_mainloop, m_context,
               m_pa->context_get_sink_info_by_name(m_context, name.constData(), keepSink, &found),
               deadline);
        return found;
    });
}

std::optional<PulseClient::Sink> PulseClient::sink(std::uint32_t index, milliseconds patience)
{
    // Gives an empty optional when no sink has this index, or when no answer came in time.
    return ask(patience, [this, index](Clock::time_point deadline) {
        std::optional<Sink> found;
        finish(m_mainloop, m_context,
               m_pa->context_get_sink_info_by_index(m_context, index, keepSink, &found), deadline);
        return found;
    });
}

bool PulseClient::setLevel(std::uint32_t sink, const Level& level, milliseconds patience)
{
    return ask(patience, [this, sink, &level](Clock::time_point deadline) {
        // The mute is requested even if the volume's request did not end, and both share one
        // deadline. Holding level by reference works because ask() calls the lambda before it
        // returns.
        const bool volumeSet = finish(m_mainloop, m_context,
                                      m_pa->context_set_sink_volume_by_index(
                                          m_context, sink, &level.volume, nullptr, nullptr),
                                      deadline);
        const bool muteSet = finish(
            m_mainloop, m_context,
            m_pa->context_set_sink_mute_by_index(m_context, sink, level.muted, nullptr, nullptr),
            deadline);
        return volumeSet && muteSet;
    });
}

std::unique_ptr<PlaybackStream> PulseClient::openStream(const PlaybackStream::Format& format,
                                                        const QString& mediaName,
                                                        PlaybackFailure& failure)
{
    // The one second covers waiting for the lock, connecting and creating the stream together.
    const auto deadline = Clock::now() + OpenPatience;
    if (!started()) {
        failure = {QStringLiteral("the sound server's client cannot start"), false};
        return nullptr;
    }
    const Locked lock(*this);
    const PulseFunctions& pa = *m_pa;
    if (!connectLocked(deadline)) {
        failure = {QStringLiteral("the sound server does not answer"), false};
        return nullptr;
    }
    const pa_sample_spec samples{PA_SAMPLE_S16NE, format.rate,
                                 static_cast<std::uint8_t>(format.channels)};
    pa_proplist* properties = identityProperties();
    pa.proplist_sets(properties, PA_PROP_MEDIA_ROLE, m_role.toUtf8().constData());
    pa_stream* stream = pa.stream_new_with_proplist(m_context, mediaName.toUtf8().constData(),
                                                    &samples, nullptr, properties);
    pa.proplist_free(properties);
    const auto refused = [&] {
        // The context keeps only its latest error, so it is read before the clean-up calls below
        // can change it. A stream that could not be made leaves nothing to release.
        const int error = pa.context_errno(m_context);
        failure = {QString::fromUtf8(pa.strerror(error)),
                   error == PA_ERR_NOTSUPPORTED || error == PA_ERR_INVALID};
        if (stream) {
            pa.stream_set_state_callback(stream, nullptr, nullptr);
            pa.stream_disconnect(stream);
            pa.stream_unref(stream);
        }
        return nullptr;
    };
    if (!stream)
        return refused();
    pa.stream_set_state_callback(stream, wakeOnChange<pa_stream>, m_mainloop);
    const auto bytes = [&](std::chrono::microseconds span) {
        // Dividing before multiplying by the frame size keeps to whole frames: 10 ms of 48,000 Hz
        // stereo are 480 frames, 1920 bytes.
        return static_cast<std::uint32_t>(span.count() * format.rate / 1'000'000 * 2 *
                                          format.channels);
    };
    // The server's latency follows the period, not the budget a sound may queue ahead: the
    // first sound must not wait behind a long buffer. Playing starts once a period is there.
    pa_buffer_attr attributes{};
    // The largest value leaves this limit to the server, so more than tlength can be queued, which
    // write() does up to its budget. With a 10 ms period tlength is 20 ms. fragsize matters only
    // for recording.
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = 2 * bytes(format.period);
    attributes.prebuf = bytes(format.period);
    attributes.minreq = bytes(format.period);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    const pa_cvolume full = fullVolume(format.channels);
    // ADJUST_LATENCY makes tlength the aim for the whole path to the output, not just the stream's
    // own buffer. The two timing flags keep the latency current between the server's reports, so
    // queued() can answer without a round trip once timing is there.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                       PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_START_UNMUTED);
    if (pa.stream_connect_playback(stream, nullptr, &attributes, flags, &full, nullptr) < 0)
        return refused();
    // The wait's result is ignored because the state decides: a stream still being created at the
    // deadline is refused like a failed one.
    waitOn(m_mainloop, m_context, deadline,
           [&] { return pa.stream_get_state(stream) != PA_STREAM_CREATING; });
    if (pa.stream_get_state(stream) != PA_STREAM_READY)
        return refused();
    // Whatever the server remembered for this program (a mute someone set in the mixer once),
    // the alarm's own stream plays at full volume.
    const std::uint32_t index = pa.stream_get_index(stream);
    if (pa_operation* unmute =
            pa.context_set_sink_input_mute(m_context, index, 0, nullptr, nullptr))
        pa.operation_unref(unmute);
    if (pa_operation* volume =
            pa.context_set_sink_input_volume(m_context, index, &full, nullptr, nullptr))
        pa.operation_unref(volume);
    {
        // Taken inside the main loop's lock. streamClosed() and waitForNoStreams() take this mutex
        // without that lock, so the two cannot block each other for good.
        const std::lock_guard streams(m_streamsMutex);
        ++m_streams;
    }
    return std::make_unique<Stream>(*this, stream, format, mediaName);
}

void PulseClient::streamClosed()
{
    const std::lock_guard streams(m_streamsMutex);
    if (--m_streams == 0)
        m_streamsClosed.notify_all();
}

bool PulseClient::waitForNoStreams(Clock::time_point deadline)
{
    // Waits without the main loop's lock, which closing streams need. Returns true at once when
    // none is open and false if some remain at the deadline; it does not keep new streams from
    // opening afterwards.
    std::unique_lock streams(m_streamsMutex);
    return m_streamsClosed.wait_until(streams, deadline, [this] { return m_streams == 0; });
}
