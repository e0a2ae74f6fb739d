/*
 * Tests RewriteEventFiles on both backends; it replaces the file list of one event. The fixture
 * gives event 00000001 three files with play degrees 0001 to 0003, and the fixture's helpers read
 * them back two ways. One is the console's query ordered by PlayDegree, the other the designer's
 * FileLib table limited to the current event through a master source. The tests check that a
 * reordered list comes back in its new order with its play counts, that a rejected rewrite leaves
 * every row as it was, that one path appears once per event, and that long paths are stored whole.
 */
#include "EventFileOrder.h"
#include "Query.h"
#include "ScheduleRows.h"

using kvtest::addEvent;
using kvtest::addFile;

namespace
{
class EventFileOrderTest : public kvtest::BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // The base SetUp may fail or skip the backend; returning here avoids adding rows to an
        // unusable folder.
        if (HasFatalFailure() || IsSkipped())
            return;
        addEvent(dataDir, "00000001", "一", "08:00:00", "09:00:00");
        // The last argument is the play count, which the console order reads back as PlayTimes,
        // e.g. "/m/a.mp3*1".
        addFile(dataDir, "00000001", "0001", "/m/a.mp3", 1);
        addFile(dataDir, "00000001", "0002", "/m/b.mp3", 2);
        addFile(dataDir, "00000001", "0003", "/m/c.mp3", 3);
    }

    // The files of the event as the console reads them and as the designer's grid shows them.
    QStringList consoleOrder()
    {
        TQuery q(dataDir);
        q.setSql("SELECT AudioFile, PlayTimes FROM FileLib WHERE EventID = :_EventID "
                 "ORDER BY PlayDegree");
        q.setParam("_EventID", "00000001");
        q.open();
        QStringList rows;
        for (q.first(); !q.eof(); q.next())
            rows.append(q.fieldByName("AudioFile").asString() + "*" +
                        q.fieldByName("PlayTimes").asString());
        return rows;
    }
    QStringList gridOrder()
    {
        TTable events, files;
        events.open(dataDir, "EventLib");
        files.open(dataDir, "FileLib");
        // FileLib shows only the rows whose EventID matches the current event; that is 00000001,
        // the fixture's only event.
        files.setMasterSource(&events, "EventID", "EventID");
        QStringList rows;
        for (files.first(); !files.eof(); files.next())
            rows.append(files.fieldByName("PlayDegree").asString() + ":" +
                        files.fieldByName("AudioFile").asString());
        return rows;
    }
};
} // namespace

TEST_P(EventFileOrderTest, RewrittenFilesAreReadBackInPlayDegreeOrder)
{
    const TDatabase db = TDatabase::open(dataDir, ScheduleDatabase);
    // The last file moved to the top, its play count with it.
    RewriteEventFiles(db, "00000001", {{"/m/c.mp3", 3}, {"/m/a.mp3", 1}, {"/m/b.mp3", 2}});
    EXPECT_EQ(consoleOrder(), QStringList({"/m/c.mp3*3", "/m/a.mp3*1", "/m/b.mp3*2"}));
    // Play degrees are renumbered 0001 to 0003 in the new order, so c.mp3, which was 0003, now
    // holds 0001.
    EXPECT_EQ(gridOrder(), QStringList({"0001:/m/c.mp3", "0002:/m/a.mp3", "0003:/m/b.mp3"}));
}

TEST_P(EventFileOrderTest, AFailedRewriteChangesNothing)
{
    const TDatabase db = TDatabase::open(dataDir, ScheduleDatabase);
    const QStringList before = consoleOrder();
    // A file twice (the unique index refuses it half-way), and a list of the wrong length.
    EXPECT_THROW(
        RewriteEventFiles(db, "00000001", {{"/m/b.mp3", 1}, {"/m/a.mp3", 1}, {"/m/a.mp3", 1}}),
        EDatabaseError);
    // Two entries for an event that has three files are refused as well.
    EXPECT_THROW(RewriteEventFiles(db, "00000001", {{"/m/b.mp3", 1}, {"/m/a.mp3", 1}}),
                 EDatabaseError);
    // A play count of 70000 is refused too.
    EXPECT_THROW(
        RewriteEventFiles(db, "00000001", {{"/m/b.mp3", 1}, {"/m/a.mp3", 1}, {"/m/c.mp3", 70000}}),
        EDatabaseError);
    // Each failure must leave the rows exactly as read before, so a rewrite applies as a whole or
    // not at all.
    EXPECT_EQ(consoleOrder(), before);
}

TEST_P(EventFileOrderTest, AFileStandsOnceInAnEventAndLongPathsStayWhole)
{
    EXPECT_THROW(addFile(dataDir, "00000001", "0004", "/m/b.mp3"), EDatabaseError);
    addEvent(dataDir, "00000002", "二", "10:00:00", "11:00:00");
    EXPECT_NO_THROW(addFile(dataDir, "00000002", "0001", "/m/b.mp3")); // other event

    QString longPath = "/媒体";
    // Grows the path past 300 characters of multi-byte text to check that nothing truncates it on
    // store or read.
    while (longPath.size() < 300)
        longPath += "/很长的文件夹名字-" + QString::number(longPath.size());
    longPath += "/歌.mp3";
    addFile(dataDir, "00000002", "0002", longPath);
    TQuery q(dataDir);
    q.setSql("SELECT AudioFile FROM FileLib WHERE EventID = :_EventID AND PlayDegree = '0002'");
    q.setParam("_EventID", "00000002");
    q.open();
    EXPECT_EQ(q.fieldByName("AudioFile").asString(), longPath);
}

KV_BOTH_BACKENDS(EventFileOrderTest);
