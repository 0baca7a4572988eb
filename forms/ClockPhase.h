#pragma once

class QTime;

// Where the ticks of a timer kept in phase with the wall clock fall: on the multiples of its
// interval counted from the start of each minute (every 4 s: :00, :04 … :56), each aimed a few
// milliseconds after its boundary, so that a tick never reads the time from just before it.
namespace ClockPhase {

// More than a wall clock slewed by NTP (0.05 % at most) gains on the timer in an interval of a
// few seconds.
constexpr int MarginMs = 8;
// A tick that finds its boundary at most this close ahead came early (a timer's rounding, a wall
// clock read in coarse steps) and waits for it.
constexpr int EarlyMs = 50;

// Milliseconds from `now` to the next tick: the first boundary after `now`, plus the margin. An
// interval that does not divide the minute ends its last stretch at the next minute; intervals
// above a minute are not meant.
int msToNextTick(const QTime& now, int intervalMs);

// Whether a tick at `now` came before the boundary it was aimed at (a timer rounding its expiry
// down, a wall clock gaining on the timer), so that it would read the time before the boundary.
bool isEarly(const QTime& now, int intervalMs);

} // namespace ClockPhase
