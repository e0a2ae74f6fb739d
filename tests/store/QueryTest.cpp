/*
 * Tests TQuery on both backends, the query with named parameters over a data folder's database.
 * Parameters are matched ignoring case, set from text or integers, and bound as values. Result
 * rows are walked with next and eof, and the fields of a result cannot be written. It also checks
 * the errors raised for unknown or unset parameters and for a missing database file or table, and
 * that execSql returns the number of affected rows.
 */
#include "Query.h"
#include "ScheduleRows.h"

#include <QFile>

using kvtest::addEntry;
using kvtest::addEvent;
using QueryTest = kvtest::BackendTest;

TEST_P(QueryTest, JoinsWithNamedParametersSetAsTextOrInteger)
{
    addEvent(dataDir, "00000001", "午休", "12:00:00", "13:00:00", 2, 60);
    addEvent(dataDir, "00000002", "早操", "08:00:00", "08:30:00");
    addEntry(dataDir, "WEEK02", "00000001", 0, "01");
    addEntry(dataDir, "WEEK02", "00000002", 0, "01");
    addEntry(dataDir, "WEEK02", "00000002", 1, "01");

    TQuery q(dataDir);
    q.setSql("Select StartTime,E.EventName,T.EventID,PlayMode From EventLib E,Timerlib T "
             "Where E.EventID=T.EventID and T.PlayerID=:_PlayerID and ID=:_ID "
             "Order by StartTime asc");
    q.setParam("_playerid", 0); // names ignore case
    q.setParam("_ID", "WEEK02");
    q.prepare();
    q.open();
    // Three Timerlib entries exist, but one belongs to player 1, so two rows remain, ordered by
    // start time with the 08:00 event first.
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.fieldByName("eventname").asString(), "早操");
    EXPECT_EQ(q.fieldByName("StartTime").asTime(), QTime(8, 0));
    q.next();
    EXPECT_EQ(q.fieldByName("EventID").asString(), "00000001");
    EXPECT_EQ(q.fieldByName("PlayMode").asString(), "2");
    q.next();
    EXPECT_TRUE(q.eof());
    // A result field is read-only, so setting it throws.
    EXPECT_THROW(q.fieldByName("PlayMode").setAsString("1"), EDatabaseError);

    // A value is never SQL.
    q.setSql("SELECT EventName FROM EventLib WHERE EventName = :_Name");
    // The quote-laden text is bound as one value and matches no name.
    q.setParam("_Name", "x' OR '1'='1");
    q.open();
    EXPECT_EQ(q.recordCount(), 0);
}

TEST_P(QueryTest, ParametersMustBeKnownAndSet)
{
    TQuery q(dataDir);
    // The ':_Not' inside quotes is literal text, not a parameter, so setting it throws as unknown.
    q.setSql("SELECT EventID FROM EventLib WHERE EventID = :_EventID AND EventName = ':_Not'");
    EXPECT_THROW(q.setParam("_Not", "x"), EDatabaseError);
    EXPECT_THROW(q.open(), EDatabaseError); // _EventID has no value
    q.setParam("_EventID", "1");
    EXPECT_NO_THROW(q.open());
    // Setting the SQL again, even unchanged, clears the parameter values, so the open fails for
    // the unset _EventID.
    q.setSql(q.sql()); // setting the SQL forgets the values
    EXPECT_THROW(q.open(), EDatabaseError);
}

TEST(QueryOpen, MissingDatabaseOrTableRaises)
{
    QTemporaryDir tmp;
    TQuery q(tmp.path());
    q.setSql("SELECT * FROM EventLib");
    // Preparing against a folder without schedule.db throws and does not create the file.
    EXPECT_THROW(q.prepare(), EDatabaseError);
    EXPECT_FALSE(QFile::exists(tmp.path() + "/schedule.db"));

    SetupDataFolder(tmp.path());
    q.setSql("SELECT * FROM Missing");
    EXPECT_THROW(q.open(), EDatabaseError);
    EXPECT_FALSE(q.active());
    q.setSql("DELETE FROM EventLib WHERE EventID = :_EventID");
    q.setParam("_EventID", "1");
    // The delete matches no row and reports 0 affected rows.
    EXPECT_EQ(q.execSql(), 0);
}

KV_BOTH_BACKENDS(QueryTest);
