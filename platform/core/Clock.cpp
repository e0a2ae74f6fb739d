#include "Clock.h"

#include <QTimeZone>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

namespace
{
std::function<QDateTime()>& source()
{
    static std::function<QDateTime()> s;
    return s;
}

// What an environment variable held when last looked at.
struct TSeenVariable {
    bool Set = false;
    std::string Value;
};

// Whether the variable changed since `seen`, which takes its value; nothing is allocated
// while it stays the same.
bool changed(const char* name, TSeenVariable& seen)
{
    const char* value = std::getenv(name);
    if (value ? seen.Set && seen.Value == value : !seen.Set)
        return false;
    seen.Set = value != nullptr;
    seen.Value = value ? value : "";
    return true;
}

// localtime_r alone does not look at TZ again: tzset does, and without TZ it looks at the
// system's zone file (a stat) on every call. The clock is read several times a second: the
// zone is looked at again when TZ or TZDIR changes and at most once a second otherwise
// (a zone the administrator sets while the console runs).
void followZone()
{
    static std::mutex lock;
    static TSeenVariable tz, tzdir;
    static std::optional<qint64> lookedAtMs; // none until the first look
    const qint64 steadyMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
    const std::lock_guard<std::mutex> guard(lock);
    const bool zoneMoved = changed("TZ", tz);
    const bool folderMoved = changed("TZDIR", tzdir);
    if (!zoneMoved && !folderMoved && lookedAtMs && steadyMs - *lookedAtMs < 1000)
        return;
    tzset();
    lookedAtMs = steadyMs;
}

// The system zone's UTC offset in seconds at an instant, from the C library (which reads
// TZ and TZDIR as every program does). Not through a local QDateTime: Qt 6.4 keeps a
// local time as its wall time and finds the instant again by mktime, which cannot tell
// the two instants of a repeated wall time apart when both have the same DST flag.
int systemOffset(qint64 ms)
{
    const time_t seconds = time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    tm local{};
    followZone();
    if (!localtime_r(&seconds, &local))
        return 0;
    return int(local.tm_gmtoff);
}

// The UTC offset in seconds that the clock's zone has at an instant.
int offsetAt(qint64 ms)
{
    if (!source())
        return systemOffset(ms);
    const QDateTime sample = source()();
    switch (sample.timeSpec()) {
    case Qt::TimeZone:
        return sample.timeZone().offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    case Qt::OffsetFromUTC:
        return sample.offsetFromUtc();
    case Qt::UTC:
        return 0;
    default:
        return systemOffset(ms);
    }
}

constexpr qint64 DayMs = 24 * 3600 * 1000LL;
} // namespace

QDateTime Clock::now()
{
    if (source())
        return source()();
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, systemOffset(ms));
}

qint64 Clock::usecsTo(const QDateTime& moment)
{
    if (source())
        return source()().msecsTo(moment) * 1000;
    using namespace std::chrono;
    const qint64 nowUs =
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return moment.toMSecsSinceEpoch() * 1000 - nowUs;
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
    if (source()) {
        const QDateTime sample = source()();
        if (sample.timeSpec() == Qt::TimeZone)
            return QDateTime::fromMSecsSinceEpoch(ms, sample.timeZone());
        if (sample.timeSpec() == Qt::UTC)
            return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offsetAt(ms));
}

Clock::TWallInstant Clock::wallInstant(const QDate& date, const QTime& time)
{
    // The wall time read as if it were UTC; the instant is that less the offset in force.
    const qint64 wall =
        QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() + time.msecsSinceStartOfDay();
    // The offsets in force a day before and a day after: the only candidates.
    const qint64 before = offsetAt(wall - DayMs) * 1000LL;
    const qint64 after = offsetAt(wall + DayMs) * 1000LL;
    const auto holds = [&](qint64 offset) { return offsetAt(wall - offset) * 1000LL == offset; };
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
        if (offsetAt(mid * 1000) * 1000LL == before)
            lo = mid;
        else
            hi = mid;
    }
    return {hi * 1000, true};
}
