#include "Clock.h"

#include <gtest/gtest.h>

TEST(Clock, FixedSourceStandsStillAndResetReturnsToSystemTime)
{
    const QDateTime moment(QDate(2026, 3, 5), QTime(10, 0, 0));
    Clock::setFixed(moment);
    EXPECT_EQ(Clock::now(), moment);
    Clock::setSource({});
    EXPECT_LT(qAbs(Clock::now().secsTo(QDateTime::currentDateTime())), 2);
}
