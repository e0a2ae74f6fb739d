#include "Clock.h"

#include <QTimeZone>
#include <gtest/gtest.h>

TEST(Clock, FixedSourceStandsStillAndResetReturnsToSystemTime)
{
    const QDateTime moment(QDate(2026, 3, 5), QTime(10, 0, 0));
    Clock::setFixed(moment);
    EXPECT_EQ(Clock::now(), moment);
    Clock::setSource({});
    EXPECT_LT(qAbs(Clock::now().secsTo(QDateTime::currentDateTime())), 2);
}

namespace
{
// The clock in a zone of the time zone database: its moments carry the zone, so that
// the seam converts with that zone's rules whatever the process's zone is.
void setZoneClock(const char* zone, const QDateTime& utc)
{
    const QTimeZone tz(zone);
    ASSERT_TRUE(tz.isValid()) << zone;
    Clock::setFixed(utc.toTimeZone(tz));
}

QDateTime Utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}
} // namespace

// A wall time becomes the instant at which the zone's clock shows it: the first of two
// in the hour a change back repeats, the change itself for a time a change forward skips.
TEST(Clock, WallTimesBecomeInstantsAcrossTheZonesChanges)
{
    struct Case {
        const char* zone;
        QDate date;
        QTime wall;
        QDateTime utc;
        bool skipped;
    };
    const Case cases[] = {
        // Central Europe: forward at 02:00 on 29 March 2026, back at 03:00 on 25 October.
        {"Europe/Berlin", {2026, 3, 5}, {10, 0}, Utc(2026, 3, 5, 9, 0), false},
        {"Europe/Berlin", {2026, 3, 29}, {1, 59, 59}, Utc(2026, 3, 29, 0, 59, 59), false},
        {"Europe/Berlin", {2026, 3, 29}, {2, 0}, Utc(2026, 3, 29, 1, 0), true},
        {"Europe/Berlin", {2026, 3, 29}, {2, 30}, Utc(2026, 3, 29, 1, 0), true},
        {"Europe/Berlin", {2026, 3, 29}, {2, 59, 59}, Utc(2026, 3, 29, 1, 0), true},
        {"Europe/Berlin", {2026, 3, 29}, {3, 0}, Utc(2026, 3, 29, 1, 0), false},
        {"Europe/Berlin", {2026, 10, 25}, {1, 59, 59}, Utc(2026, 10, 24, 23, 59, 59), false},
        {"Europe/Berlin", {2026, 10, 25}, {2, 0}, Utc(2026, 10, 25, 0, 0), false},
        {"Europe/Berlin", {2026, 10, 25}, {2, 30}, Utc(2026, 10, 25, 0, 30), false},
        {"Europe/Berlin", {2026, 10, 25}, {3, 0}, Utc(2026, 10, 25, 2, 0), false},
        // Lord Howe Island moves by half an hour: forward from 02:00 to 02:30.
        {"Australia/Lord_Howe", {2026, 10, 4}, {2, 15}, Utc(2026, 10, 3, 15, 30), true},
        {"Australia/Lord_Howe", {2026, 10, 4}, {2, 30}, Utc(2026, 10, 3, 15, 30), false},
        // A zone without changes.
        {"Asia/Shanghai", {2026, 12, 16}, {8, 0}, Utc(2026, 12, 16, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.date.toString(Qt::ISODate).toStdString() + " " +
                     c.wall.toString().toStdString());
        setZoneClock(c.zone, Utc(2026, 1, 1, 0, 0));
        const Clock::TWallInstant instant = Clock::wallInstant(c.date, c.wall);
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(instant.Ms, Qt::UTC), c.utc);
        EXPECT_EQ(instant.Skipped, c.skipped);
        // The instant as the clock shows it.
        const QDateTime shown = Clock::at(instant.Ms);
        if (!c.skipped) {
            EXPECT_EQ(shown.date(), c.date);
            EXPECT_EQ(shown.time(), c.wall);
        }
    }
    Clock::setSource({});
}
