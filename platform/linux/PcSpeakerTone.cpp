#include "platform/linux/PcSpeakerTone.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/input.h>
#include <mutex>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcSound, "zumbeta.sound")

bool hasToneCapability(int fd)
{
    unsigned long bits = 0;
    if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), &bits) < 0)
        return false;
    return (bits & (1UL << SND_TONE)) != 0;
}

int openSpeakerDevice()
{
    const QStringList devices =
        QDir(QStringLiteral("/dev/input")).entryList({QStringLiteral("event*")}, QDir::System);
    for (const QString& name : devices) {
        const QByteArray path = QFile::encodeName(QStringLiteral("/dev/input/") + name);
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (hasToneCapability(fd))
            return fd;
        ::close(fd);
    }
    return -1;
}

input_event toneEvent(int frequency)
{
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = frequency;
    return event;
}

// What the signal handler may touch: lock-free atomics and data prepared before it runs.
const input_event kToneOff = toneEvent(0);
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The speaker to switch off when a signal ends the process; -1 while none is open.
std::atomic<int> speakerFd{-1};
// Handlers between reading speakerFd and their write: its owner waits for them before closing.
std::atomic<int> handlersWriting{0};
struct sigaction previousActions[NSIG];

void switchOffAndPassOn(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    handlersWriting.fetch_add(1);
    const int fd = speakerFd.load();
    if (fd >= 0)
        static_cast<void>(::write(fd, &kToneOff, sizeof kToneOff));
    handlersWriting.fetch_sub(1);
    errno = savedErrno;

    // Then whatever would have happened without us: an earlier handler, or the default action,
    // so the process still ends as that signal ends it.
    const struct sigaction& previous = previousActions[signal];
    if (previous.sa_handler == SIG_DFL) {
        ::signal(signal, SIG_DFL);
        ::raise(signal); // delivered as soon as this handler returns
    } else if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
    }
}

void installSignalHandlers()
{
    struct sigaction action = {};
    action.sa_sigaction = switchOffAndPassOn;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndingSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : kEndingSignals) {
        struct sigaction& previous = previousActions[signal];
        // An ignored signal (nohup) does not end the process, so the tone needs no help.
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

} // namespace

PcSpeakerTone::PcSpeakerTone()
    // Tests and sound recordings need the sound card even where a PC speaker exists.
    : PcSpeakerTone(qEnvironmentVariableIsEmpty("ZUMBETA_NO_PC_SPEAKER") ? openSpeakerDevice() : -1)
{
}

PcSpeakerTone::PcSpeakerTone(int deviceFd) : m_fd(deviceFd)
{
    if (m_fd < 0)
        return;
    static std::once_flag installed;
    std::call_once(installed, installSignalHandlers);
    speakerFd.store(m_fd);
}

PcSpeakerTone::~PcSpeakerTone()
{
    if (m_fd < 0)
        return;
    setTone(0);
    int registered = m_fd;
    speakerFd.compare_exchange_strong(registered, -1);
    while (handlersWriting.load() > 0)
        std::this_thread::yield();
    ::close(m_fd);
}

bool PcSpeakerTone::setTone(int frequency)
{
    const input_event event = toneEvent(frequency);
    return ::write(m_fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

bool PcSpeakerTone::play(DWORD frequency, DWORD duration)
{
    if (m_fd < 0)
        return false;
    if (!setTone(static_cast<int>(frequency))) {
        static std::once_flag said;
        std::call_once(said, [] { qCWarning(lcSound) << "the PC speaker refused a tone"; });
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(duration));
    setTone(0);
    return true;
}
