#include "platform/linux/EndingSignals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcProcess, "zumbeta.process")

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the handler may touch: the pipe's write end and lock-free flags.
std::atomic<int> wakeFd{-1};
std::atomic<bool> endingAsked{false};
struct sigaction previousActions[NSIG];
bool installed[NSIG];

void askToEnd(int signal)
{
    if (endingAsked.exchange(true)) {
        // The program is already ending and is asked again: end now, as the signal would.
        ::signal(signal, SIG_DFL);
        ::raise(signal); // delivered as soon as this handler returns
        return;
    }
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    static_cast<void>(::write(wakeFd.load(), &byte, 1));
    errno = savedErrno;
}

} // namespace

EndingSignals::EndingSignals()
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcProcess) << "no pipe for the ending signals, they end the program at once:"
                             << std::strerror(errno);
        return;
    }
    m_readFd = pipeFds[0];
    wakeFd.store(pipeFds[1]);
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndingSignals::readPending);

    struct sigaction action = {};
    action.sa_handler = askToEnd;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndingSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : kEndingSignals) {
        // Started under nohup, a hang-up is not meant to end the program.
        if (sigaction(signal, nullptr, &previousActions[signal]) != 0 ||
            previousActions[signal].sa_handler == SIG_IGN)
            continue;
        installed[signal] = sigaction(signal, &action, nullptr) == 0;
    }
}

EndingSignals::~EndingSignals()
{
    if (m_readFd < 0)
        return;
    for (const int signal : kEndingSignals) {
        if (installed[signal])
            sigaction(signal, &previousActions[signal], nullptr);
        installed[signal] = false;
    }
    ::close(wakeFd.exchange(-1));
    ::close(m_readFd);
    endingAsked.store(false);
}

void EndingSignals::readPending()
{
    unsigned char byte = 0;
    while (::read(m_readFd, &byte, 1) == 1)
        emit endRequested(byte);
}
