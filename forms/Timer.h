#pragma once

#include <QBasicTimer>
#include <QObject>
#include <exception>
#include <functional>

// A window-message timer: enabling a running timer keeps its phase, enabling a stopped one starts
// a fresh interval, and changing the interval of a running timer restarts it. An exception thrown
// by the handler goes to the error report instead of unwinding into the event loop.
class TTimer : public QObject {
    Q_OBJECT
public:
    using ErrorReport = std::function<void(const std::exception&)>;

    explicit TTimer(QObject* owner, int interval = 1000, bool enabled = true);

    int Interval() const { return m_interval; }
    void setInterval(int milliseconds);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // Runs the handler once, as an expiry does, errors going to the report.
    void Tick();

    std::function<void()> OnTimer;
    ErrorReport OnError;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void restart();

    QBasicTimer m_timer;
    int m_interval;
    bool m_enabled;
};
