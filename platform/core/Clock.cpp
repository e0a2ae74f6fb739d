#include "Clock.h"

#include <QTimeZone>

namespace
{
std::function<QDateTime()>& source()
{
    static std::function<QDateTime()> s;
    return s;
}

// The UTC offset in seconds that the clock's zone has at an instant. The system's zone
// goes through the C library (which reads TZ and TZDIR as every other program does).
int offsetAt(const QDateTime& sample, qint64 ms)
{
    switch (sample.timeSpec()) {
    case Qt::TimeZone:
        return sample.timeZone().offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    case Qt::OffsetFromUTC:
        return sample.offsetFromUtc();
    case Qt::UTC:
        return 0;
    default:
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc();
    }
}

constexpr qint64 DayMs = 24 * 3600 * 1000LL;
} // namespace

QDateTime Clock::now()
{
    return source() ? source()() : QDateTime::currentDateTime();
}

void Clock::setSource(std::function<QDateTime()> s)
{
    source() = std::move(s);
}

void Clock::setFixed(const QDateTime& moment)
{
    source() = [moment] { return moment; };
}

QDateTime Clock::at(qint64 ms)
{
    const QDateTime sample = now();
    switch (sample.timeSpec()) {
    case Qt::TimeZone:
        return QDateTime::fromMSecsSinceEpoch(ms, sample.timeZone());
    case Qt::OffsetFromUTC:
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, sample.offsetFromUtc());
    case Qt::UTC:
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    default:
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    }
}

Clock::TWallInstant Clock::wallInstant(const QDate& date, const QTime& time)
{
    const QDateTime sample = now();
    // The wall time read as if it were UTC; the instant is that less the offset in force.
    const qint64 wall =
        QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() + time.msecsSinceStartOfDay();
    // The offsets in force a day before and a day after: the only candidates.
    const qint64 before = offsetAt(sample, wall - DayMs) * 1000LL;
    const qint64 after = offsetAt(sample, wall + DayMs) * 1000LL;
    const auto holds = [&](qint64 offset) {
        return offsetAt(sample, wall - offset) * 1000LL == offset;
    };
    const bool byBefore = holds(before);
    const bool byAfter = holds(after);
    if (byBefore || byAfter) {
        // Shown twice (a change back): the first time.
        if (byBefore && byAfter)
            return {std::min(wall - before, wall - after), false};
        return {byBefore ? wall - before : wall - after, false};
    }
    // Skipped by a change forward: the instant of the change, found to the second between
    // the wall time read with the later offset (before the change) and with the earlier.
    qint64 lo = (wall - after) / 1000;  // the earlier offset still holds here
    qint64 hi = (wall - before) / 1000; // the later one already holds here
    while (hi - lo > 1) {
        const qint64 mid = lo + (hi - lo) / 2;
        if (offsetAt(sample, mid * 1000) * 1000LL == before)
            lo = mid;
        else
            hi = mid;
    }
    return {hi * 1000, true};
}
