/*
 * Tests the pure functions that turn template types and date parts into library keys and codes,
 * and numbers into fixed-width texts and display names. LibraryKey builds the key from a template
 * type and its numbers. LibraryOfDate picks the key and type code for a date's template type.
 */
#include "ScheduleKeys.h"
#include "ScheduleTexts.h"

#include <gtest/gtest.h>

TEST(LibraryKeys, KeysAndCodesOfEveryTemplateType)
{
    struct Case {
        int type, first, second;
        const char* key;
    };
    // Out-of-range numbers do not raise: week 9 gives WEEK01, month 33 gives MONTH01, year 14/32
    // gives YEAR0100, and unknown types 4 and -1 give an empty key.
    const Case cases[] = {
        {TemplateDay, 0, 0, "DAY00"},
        {TemplateDay, 5, 7, "DAY00"},
        {TemplateWeek, 1, 0, "WEEK01"},
        {TemplateWeek, 7, 0, "WEEK07"},
        {TemplateWeek, 9, 0, "WEEK01"},
        {TemplateMonth, 31, 0, "MONTH31"},
        {TemplateMonth, 33, 0, "MONTH01"},
        {TemplateYear, 3, 5, "YEAR0305"},
        {TemplateYear, 2, 30, "YEAR0230"},
        {TemplateYear, 12, 31, "YEAR1231"},
        {TemplateYear, 14, 32, "YEAR0100"},
        {4, 1, 1, ""},
        {-1, 1, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryKey(c.type, c.first, c.second), c.key) << c.type << " " << c.first;
    EXPECT_EQ(TemplateTypeCode(TemplateDay), "00");
    EXPECT_EQ(TemplateTypeCode(TemplateYear), "03");
}

TEST(LibraryKeys, TheLibraryOfADate)
{
    // Thursday 5 March (weekday 5), and a Sunday.
    EXPECT_EQ(LibraryOfDate(3, 5, 5, 3).Id, "YEAR0305");
    EXPECT_EQ(LibraryOfDate(3, 5, 5, 3).EventType, "03");
    EXPECT_EQ(LibraryOfDate(2, 5, 5, 3).Id, "MONTH05");
    EXPECT_EQ(LibraryOfDate(1, 1, 8, 3).Id, "WEEK01");
    EXPECT_EQ(LibraryOfDate(1, 1, 8, 3).EventType, "01");
    EXPECT_EQ(LibraryOfDate(0, 1, 8, 3).Id, "DAY00");
    // An unknown template type gives an empty id.
    EXPECT_EQ(LibraryOfDate(7, 1, 8, 3).Id, "");
}

TEST(ScheduleTexts, NumbersAndNames)
{
    EXPECT_EQ(EventIdText(1), "00000001");
    EXPECT_EQ(PlayDegreeText(12), "0012");
    EXPECT_EQ(TimeModeCn(0), "时段正常播放");
    EXPECT_EQ(TimeModeCn(2), "时段循环播放");
    EXPECT_EQ(TimeModeCn(3), "");
    EXPECT_EQ(LibCnName("01"), "周库");
    // The code is accepted without its leading zero.
    EXPECT_EQ(LibCnName("3"), "年库");
    EXPECT_EQ(LibCnName("04"), "");
    EXPECT_EQ(LibCnName(""), "");
    // The name shows the player one above the number passed in.
    EXPECT_EQ(LibPlayNameCn(1), "播放器二");
    EXPECT_EQ(LibPlayNameCn(23), "播放器二四");
}
