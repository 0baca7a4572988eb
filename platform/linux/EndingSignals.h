#pragma once

#include <QObject>

class QSocketNotifier;

// The signals that end a process (SIGTERM from an ending session, SIGINT, SIGHUP) turned into a
// request on the event loop, so the program ends through its own path and what it has just asked
// for (a power request on its way) is not lost. A second one while ending ends the process at
// once, as it would have without us; a signal the process was started ignoring stays ignored.
class EndingSignals : public QObject {
    Q_OBJECT
public:
    // One per process: it owns the handlers.
    EndingSignals();
    ~EndingSignals() override;
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

signals:
    void endRequested(int signal);

private:
    void readPending();

    int m_readFd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
