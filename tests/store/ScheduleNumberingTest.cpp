/*
 * Tests NewEventID and NewPlayDegree on both backends. Each returns the lowest number not in use,
 * as an eight-digit event id or as a four-digit play degree counted within one event. A number
 * freed by deleting a row is therefore handed out again.
 */
#include "ScheduleNumbering.h"
#include "ScheduleKeys.h"
#include "ScheduleRows.h"

using kvtest::addEvent;
using kvtest::addFile;
using ScheduleNumberingTest = kvtest::BackendTest;

TEST_P(ScheduleNumberingTest, FirstNumbersAreOneInTheirWidths)
{
    const TDatabase db = TDatabase::open(dataDir, ScheduleDatabase);
    EXPECT_EQ(NewEventID(db), "00000001");
    EXPECT_EQ(NewPlayDegree(db, "00000001"), "0001");
}

TEST_P(ScheduleNumberingTest, ANumberFreedByADeletionIsTakenAgain)
{
    for (int i = 1; i <= 3; ++i)
        addEvent(dataDir, EventIdText(i), QString::number(i), "08:00:00", "09:00:00");
    const TDatabase db = TDatabase::open(dataDir, ScheduleDatabase);
    EXPECT_EQ(NewEventID(db), "00000004");
    TTable t;
    t.open(db, "EventLib");
    ASSERT_TRUE(t.findKey({"00000002"}));
    t.deleteRecord();
    // After 00000002 is deleted, that gap comes before 00000004 and is returned.
    EXPECT_EQ(NewEventID(db), "00000002");

    // Files count within their own event.
    addFile(dataDir, "00000001", "0001", "/a.mp3");
    addFile(dataDir, "00000001", "0002", "/b.mp3");
    addFile(dataDir, "00000003", "0001", "/a.mp3");
    EXPECT_EQ(NewPlayDegree(db, "00000001"), "0003");
    // Event 00000003 has only 0001, so its next degree is 0002, independent of event 00000001's
    // files.
    EXPECT_EQ(NewPlayDegree(db, "00000003"), "0002");
    TTable files;
    files.open(db, "FileLib");
    ASSERT_TRUE(files.findKey({"00000001", "0001"}));
    files.deleteRecord();
    // Deleting 0001 frees the lowest degree, which is returned ahead of 0003.
    EXPECT_EQ(NewPlayDegree(db, "00000001"), "0001");
}

KV_BOTH_BACKENDS(ScheduleNumberingTest);
