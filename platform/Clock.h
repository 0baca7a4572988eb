#pragma once

#include <QDateTime>
#include <QTime>

// Local time of day, injectable so tests can set it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QTime currentTime() const = 0;
    // The local date and time, for what spans more than a day (a computer that slept).
    virtual QDateTime currentDateTime() const = 0;
};

class SystemClock final : public Clock {
public:
    QTime currentTime() const override { return QTime::currentTime(); }
    QDateTime currentDateTime() const override { return QDateTime::currentDateTime(); }
};
