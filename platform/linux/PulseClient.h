#pragma once

#include "platform/linux/PlaybackStream.h"

#include <QString>

#include <pulse/volume.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

struct PulseFunctions;
struct pa_context;
struct pa_proplist;
struct pa_threaded_mainloop;

// A client of the desktop's sound server over the PulseAudio protocol, which PulseAudio and
// PipeWire's pipewire-pulse both serve. Its library and its thread come at the first call. Every
// call may come from any thread and waits for the server at most as long as it is told: a
// stalled server makes a call fail, never hang. A connection the server ended is made again at
// the next call.
class PulseClient {
public:
    // What the program is, for the desktop's mixer and its policy.
    struct Identity {
        QString applicationName;
        QString iconName;
        QString applicationId;
    };

    // An output's mute and per-channel volume.
    struct Level {
        bool muted = false;
        pa_cvolume volume{};
        // The same, to the step a server may round a volume to.
        bool matches(const Level& other) const;
    };
    struct Sink {
        std::uint32_t index = 0;
        QString name;
        Level level;
    };

    explicit PulseClient(Identity identity);
    ~PulseClient();
    PulseClient(const PulseClient&) = delete;
    PulseClient& operator=(const PulseClient&) = delete;

    // Whether the server answers, connecting when not connected.
    bool connect(std::chrono::milliseconds patience);
    // The sink new streams go to.
    std::optional<Sink> defaultSink(std::chrono::milliseconds patience);
    std::optional<Sink> sink(std::uint32_t index, std::chrono::milliseconds patience);
    bool setLevel(std::uint32_t sink, const Level& level, std::chrono::milliseconds patience);

    // A stream named `mediaName` with the alarm's role, unmuted at full volume whatever the
    // server remembered for the program; null with `failure` set when the server refuses it.
    std::unique_ptr<PlaybackStream> openStream(const PlaybackStream::Format& format,
                                               const QString& mediaName, PlaybackFailure& failure);
    // Waits until no stream of this client is open, for at most until `deadline`.
    bool waitForNoStreams(std::chrono::steady_clock::time_point deadline);

    class Stream;
    class Locked;

private:
    // Loads the library and starts the main loop's thread, the first time.
    bool started();
    // The answer to `question`, asked under the lock of a connected client with its deadline;
    // an empty answer where the server cannot be reached.
    template <typename Ask>
    std::invoke_result_t<Ask, std::chrono::steady_clock::time_point>
    ask(std::chrono::milliseconds patience, Ask question);
    bool connectLocked(std::chrono::steady_clock::time_point deadline);
    pa_proplist* identityProperties() const;
    void streamClosed();

    const Identity m_identity;
    std::once_flag m_start;
    const PulseFunctions* m_pa = nullptr;
    pa_threaded_mainloop* m_mainloop = nullptr;
    // Under the main loop's lock.
    pa_context* m_context = nullptr;
    QString m_role;

    std::mutex m_streamsMutex;
    std::condition_variable m_streamsClosed;
    int m_streams = 0;
};
