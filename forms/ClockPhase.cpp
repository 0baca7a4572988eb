#include "forms/ClockPhase.h"

#include <QTime>
#include <algorithm>

namespace {

constexpr int MinuteMs = 60 * 1000;

int msToNextBoundary(const QTime& now, int intervalMs)
{
    const int intoMinute = now.second() * 1000 + now.msec();
    return std::min((intoMinute / intervalMs + 1) * intervalMs, MinuteMs) - intoMinute;
}

} // namespace

int ClockPhase::msToNextTick(const QTime& now, int intervalMs)
{
    return msToNextBoundary(now, intervalMs) + MarginMs;
}

bool ClockPhase::isEarly(const QTime& now, int intervalMs)
{
    // A quarter of the interval at most: a short timer's every tick would come "early" otherwise.
    return msToNextBoundary(now, intervalMs) <= std::min(EarlyMs, intervalMs / 4);
}
