#pragma once
// The one clock that every read of the time of day and the date goes through.
// Tests replace its source; the program uses the system clock.
//
// A moment of the clock is a real instant (QDateTime::toMSecsSinceEpoch) shown in the
// clock's time zone: the system's local time (a QDateTime with the offset in force, so
// that the instant never depends on a local conversion), or the zone of the moments a
// test's source gives (a QDateTime with a QTimeZone), so that a test can run a clock
// across a change of the zone's offset without touching the process's zone.
#include <QDateTime>
#include <functional>

namespace Clock
{
QDateTime now();
// Replaces the source of now(); an empty function restores the system clock.
void setSource(std::function<QDateTime()> source);
// Convenience for tests: the clock stands still at the given moment until changed.
void setFixed(const QDateTime& moment);

// Microseconds from now until `moment`: the system clock read to the microsecond (a
// sound placed by it is not up to a millisecond late), or the source's milliseconds.
qint64 usecsTo(const QDateTime& moment);

// The real instant `msecsSinceEpoch` (UTC) in the clock's time zone, as now() would
// show it at that instant.
QDateTime at(qint64 msecsSinceEpoch);

// A wall-clock time of a day placed on the real time line.
struct TWallInstant {
    qint64 Ms = 0; // milliseconds since the epoch (UTC)
    // The wall clock skipped the time (a change forward): Ms is the instant of the change.
    bool Skipped = false;
};
// The instant at which the clock's wall time shows `time` on `date`, with the UTC offset
// in force at that wall time on that day: the first of the two when a change back shows
// it twice, the instant of the change when a change forward skips it. Never an
// ambiguous local conversion; holds for any zone whose offset changes at most once in
// the day either side of the time.
TWallInstant wallInstant(const QDate& date, const QTime& time);
} // namespace Clock
