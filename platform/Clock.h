#pragma once

#include <QTime>

// Local time of day, injectable so tests can set it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QTime currentTime() const = 0;
};

class SystemClock final : public Clock {
public:
    QTime currentTime() const override { return QTime::currentTime(); }
};
