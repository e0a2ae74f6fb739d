/*
 * Tests of TTable, the table cursor over the schedule database: opening a table by file name,
 * looking up fields whatever their case, moving the current row through append, edit, cancel, post
 * and delete, refusing rows that break a key or a size limit, filtering by bound values, following
 * a master table, and showing display fields. Each test seeds rows with addEvent, addEntry or
 * addFile before a TTable opens them. TableTest cases run once per backend. LocalTableTest uses a
 * local data folder and checks that readers are not blocked by another connection's write
 * transaction.
 */
#include "Query.h"
#include "ScheduleRows.h"
#include "ScheduleTexts.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

using kvtest::addEntry;
using kvtest::addEvent;
using kvtest::addFile;
using TableTest = kvtest::BackendTest;
using LocalTableTest = kvtest::DataFolderTest;

namespace
{
// Walks the dataset from first() until eof() and collects one field as text. It moves the current
// row, so a later fieldByName reads the row where the walk stopped. The tests that do this only
// rely on values that every visited row shares.
QStringList column(TDataSet& ds, const QString& field)
{
    QStringList values;
    for (ds.first(); !ds.eof(); ds.next())
        values.append(ds.fieldByName(field).asString());
    return values;
}
} // namespace

// No test fixture is used, so the folder starts empty. Each failed open must throw EDatabaseError,
// and a failed open must not leave a new schedule.db behind.
TEST(TableOpen, MissingFileOrTableRaisesAndCreatesNothing)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    TTable t;
    EXPECT_THROW(t.open(dir, "EventLib.db"), EDatabaseError);
    EXPECT_FALSE(QFile::exists(dir + "schedule.db"));
    EXPECT_THROW(t.open(dir, "Nonsense"), EDatabaseError);

    // A database file without the table, and a file that is no database at all.
    {
        // The connection gets its own name, "other", so it does not replace the default
        // connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other");
        db.setDatabaseName(dir + "schedule.db");
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("CREATE TABLE Something (x)");
        db.close();
    }
    // This runs after the block has destroyed db, so the named connection is no longer held when
    // it is removed.
    QSqlDatabase::removeDatabase("other");
    // schedule.db now exists but holds only Something, so opening Timerlib must still fail.
    EXPECT_THROW(t.open(dir, "Timerlib.DB"), EDatabaseError);
    // 4096 'x' bytes, which is not an SQLite file.
    QFile junk(dir + "operator.db");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_THROW(t.open(dir, "Operator.DB"), EDatabaseError);
    // None of the failed opens leaves the table active.
    EXPECT_FALSE(t.active());
}

// Field names are matched case-insensitively. tableName() gives back the table's own spelling
// "EventLib" even when it is opened as "eventlib.DB".
TEST_P(TableTest, FieldsAreFoundWhateverTheirCase)
{
    addEvent(dataDir, "00000001", "早操", "08:00:00", "08:30:00", 2, 80);
    TTable t;
    t.open(dataDir, "eventlib.DB");
    EXPECT_EQ(t.tableName(), "EventLib");
    EXPECT_EQ(t.fieldByName("eventid").asString(), "00000001");
    EXPECT_EQ(t.fieldByName("EVENTNAME").asString(), "早操");
    EXPECT_EQ(t.fieldByName("StartTime").asTime(), QTime(8, 0));
    EXPECT_EQ(t.fieldByName("playmode").asInteger(), 2);
    // A volume stored as the number 80 reads back as the text "80".
    EXPECT_EQ(t.fieldByName("Volume").asString(), "80");
    EXPECT_TRUE(t.fieldByName("Comment").asString().isEmpty());
    EXPECT_THROW(t.fieldByName("NoSuchField"), EDatabaseError);
}

// Starts from an empty EventLib. On an empty table, edit, delete and field writes outside edit or
// insert state all throw.
TEST_P(TableTest, AppendEditCancelDeleteKeepTheCurrentRowWhereExpected)
{
    TTable t;
    t.open(dataDir, "EventLib");
    EXPECT_TRUE(t.isEmpty());
    EXPECT_THROW(t.edit(), EDatabaseError);
    EXPECT_THROW(t.deleteRecord(), EDatabaseError);
    EXPECT_THROW(t.fieldByName("EventName").setAsString("x"), EDatabaseError); // not editing

    // The IDs are appended out of order. The column check below shows the rows come back sorted by
    // EventID, and after each post the appended row is current.
    for (const QString id : {"00000002", "00000001", "00000003"}) {
        t.append();
        t.fieldByName("EventID").setAsString(id);
        t.fieldByName("EventName").setAsString("事件" + id);
        t.fieldByName("StartTime").setAsTime(QTime(9, 5, 7));
        t.post();
        EXPECT_EQ(t.fieldByName("EventID").asString(), id); // the new row is current
    }
    EXPECT_EQ(column(t, "EventID"), QStringList({"00000001", "00000002", "00000003"}));
    // Every row has the same start time, so the row the walk ended on does not matter. The time
    // reads back as "HH:MM:SS".
    EXPECT_EQ(t.fieldByName("StartTime").asString(), "09:05:07");

    ASSERT_TRUE(t.findKey({"00000002"}));
    t.edit();
    t.fieldByName("EventName").setAsString("改过");
    EXPECT_EQ(t.fieldByName("EventName").asString(), "改过");
    // cancel() throws away the edit, so the name from before edit() returns.
    t.cancel();
    EXPECT_EQ(t.fieldByName("EventName").asString(), "事件00000002");
    t.edit();
    t.fieldByName("Volume").setAsInteger(80);
    t.post();
    EXPECT_EQ(t.fieldByName("Volume").asInteger(), 80);
    EXPECT_EQ(t.fieldByName("EventName").asString(), "事件00000002");

    // Deleting the middle row (00000002) makes the following row, 00000003, current.
    t.deleteRecord();
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.fieldByName("EventID").asString(), "00000003"); // the row after it
    EXPECT_FALSE(t.findKey({"00000002"}));
    // Deleting the last row makes the row before it, 00000001, current.
    t.last();
    t.deleteRecord();
    EXPECT_EQ(t.fieldByName("EventID").asString(), "00000001");
}

// Each case uses a fresh TTable. It appends a row with a new EventID and a new name, then
// overwrites one field with the value under test. A refused post must throw, leave the row in
// Insert state and change nothing.
TEST_P(TableTest, PostRefusesKeyViolationsAndBadValuesWithoutCuttingAnything)
{
    addEvent(dataDir, "00000001", "早操", "08:00:00", "08:30:00");
    struct Case {
        const char* field;
        QVariant value;
        bool stored;
    };
    // 50 copies of one character; by the comment, 100 bytes in GB18030.
    const QString name50 = QString(50, QChar(0x4E2D)); // 50 characters, 100 bytes in GB18030
    const QList<Case> cases = {
        {"EventID", "00000001", false},     // primary key taken
        {"EventName", "早操", false},       // names are unique
        {"EventName", name50, true},        // exactly fits
        {"EventName", name50 + "a", false}, // one character too many
        {"EventName", QString(50, 'a'), true},
        {"EventID", "123456789", false}, // text 8
        {"PlayMode", 32767, true},
        {"PlayMode", 32768, false}, // 16-bit
        {"Volume", "abc", false},
        {"Volume", " 42 ", true},
        {"StartTime", "23:59:59", true},
        {"StartTime", "24:00:00", false},
        {"StartTime", "9:00", false},
        {"EndTime", QTime(7, 6, 5), true},
    };
    int number = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value.toString().toStdString());
        TTable t;
        t.open(dataDir, "EventLib");
        const int before = t.recordCount();
        t.append();
        t.fieldByName("EventID").setAsString(QString::asprintf("%.8d", number++));
        t.fieldByName("EventName").setAsString(QString("名%1").arg(number));
        // Every value is first set as text. A QTime value is then also set through setAsTime, so
        // both ways of writing a time are used.
        t.fieldByName(c.field).setAsString(c.value.toString());
        if (c.value.typeId() == QMetaType::QTime)
            t.fieldByName(c.field).setAsTime(c.value.toTime());
        if (c.stored) {
            EXPECT_NO_THROW(t.post());
            EXPECT_EQ(t.recordCount(), before + 1);
            // Only text values are compared on read-back. Volume is left out, so " 42 " is only
            // checked for being accepted, not for keeping its spaces.
            if (c.value.typeId() == QMetaType::QString && QString(c.field) != "Volume") {
                EXPECT_EQ(t.fieldByName(c.field).asString(), c.value.toString());
            }
        } else {
            EXPECT_THROW(t.post(), EDatabaseError);
            // A refusal must not mark the connection as lost.
            EXPECT_FALSE(t.database().isLost()); // a refused row is no broken connection
            EXPECT_EQ(t.state(), TDataSetState::Insert); // the caller cancels
            t.cancel();
            // After cancel(), the refused row is gone and the count is back to what it was.
            EXPECT_EQ(t.recordCount(), before);
        }
    }
}

// Text limits count characters, not UTF-16 units: 50 characters that each take two UTF-16 units
// still fit a 50-character field. Operator.User is limited to 16 bytes of GB18030: 8 han
// characters (16 bytes) pass, while 8 han plus "u", 9 han, or 17 "u" are refused.
TEST_P(TableTest, TextsCountCharactersButTheUserNameCountsBytesOfGB18030)
{
    const QString han(1, QChar(0x4E2D));
    const QString far = QString::fromUcs4(U"\U00020000"); // one character, two UTF-16 units
    struct Case {
        const char* table;
        const char* field;
        QString value;
        const char* refusal; // nullptr: stored as given
    };
    const QList<Case> cases = {
        {"EventLib", "EventName", han.repeated(30), nullptr},
        {"EventLib", "EventName", han.repeated(50), nullptr},
        {"EventLib", "EventName", far.repeated(50), nullptr},
        {"EventLib", "EventName", han.repeated(51), "EventName: text longer than 50 characters"},
        {"Timerlib", "EventName", han.repeated(50), nullptr},
        {"Operator", "Name", han.repeated(16), nullptr},
        {"Operator", "Name", han.repeated(17), "Name: text longer than 16 characters"},
        {"Operator", "User", han.repeated(8), nullptr}, // 16 bytes
        {"Operator", "User", QString(16, 'u'), nullptr},
        {"Operator", "User", han.repeated(8) + "u", "User: text longer than 16 bytes of GB18030"},
        {"Operator", "User", han.repeated(9), "User: text longer than 16 bytes of GB18030"},
        {"Operator", "User", QString(17, 'u'), "User: text longer than 16 bytes of GB18030"},
    };
    // The fields a row needs besides the one tried, by table; the first takes a number.
    const QMap<QString, QStringList> required = {{"EventLib", {"EventID"}},
                                                 {"Timerlib", {"ID", "EventID", "PlayerId"}},
                                                 {"Operator", {"User"}}};
    // Incremented once per case. The first required field gets this number as an 8-digit ID, and
    // any other required field gets "00000001". For example, the fifth case fills Timerlib with ID
    // "00000005", EventID "00000001" and PlayerId "00000001".
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.field + " of " +
                     std::to_string(c.value.size()) + " UTF-16 units");
        TTable t;
        t.open(dataDir, c.table);
        const int before = t.recordCount();
        t.append();
        ++number;
        for (const QString& field : required[c.table])
            t.fieldByName(field).setAsString(
                QString::asprintf("%.8d", field == required[c.table].first() ? number : 1));
        t.fieldByName(c.field).setAsString(c.value);
        if (!c.refusal) {
            EXPECT_NO_THROW(t.post());
            // A second TTable opened afresh checks that the row was really stored, not just held
            // by t.
            TTable again;
            again.open(dataDir, c.table);
            EXPECT_EQ(again.recordCount(), before + 1);
            EXPECT_TRUE(column(again, c.field).contains(c.value));
            continue;
        }
        // Caught by hand so the refusal's message can be checked against the expected text.
        try {
            t.post();
            ADD_FAILURE() << "stored";
        } catch (const EDatabaseError& e) {
            // The server names its fields in lower case.
            EXPECT_TRUE(e.message().contains(c.refusal, Qt::CaseInsensitive))
                << qPrintable(e.message());
        }
        // The refused row stays in Insert state until cancelled. A fresh TTable then confirms that
        // nothing was stored.
        t.cancel();
        TTable again;
        again.open(dataDir, c.table);
        EXPECT_EQ(again.recordCount(), before);
    }
}

// Filter values are bound literally: quotes and SQL text inside a value only match a row holding
// exactly that text. Values are compared case-sensitively ("WEEK02" is not "week02"), while field
// names are matched case-insensitively ("Id").
TEST_P(TableTest, FilterMatchesValuesLiterallyWithCaseCounting)
{
    addEvent(dataDir, "00000001", "a", "08:00:00", "09:00:00");
    const QStringList keys = {"WEEK02", "week02", "O'Brien", "x' OR '1'='1", "WEEK03"};
    for (int i = 0; i < keys.size(); ++i)
        addEntry(dataDir, keys[i], "00000001", i % 2, "01");

    TTable t;
    t.open(dataDir, "Timerlib.DB");
    EXPECT_EQ(t.recordCount(), 5);
    t.setFilter({{"ID", "O'Brien"}});
    // setFilter only stores the condition; the rows stay unfiltered until setFiltered(true).
    EXPECT_EQ(t.recordCount(), 5); // not filtering yet
    t.setFiltered(true);
    EXPECT_EQ(column(t, "ID"), QStringList({"O'Brien"}));
    // Once filtering is on, each new setFilter takes effect at once. This value is not a stored
    // ID, so no row matches.
    t.setFilter({{"Id", "' OR '1'='1"}});
    EXPECT_EQ(t.recordCount(), 0);
    t.setFilter({{"ID", "x' OR '1'='1"}});
    EXPECT_EQ(t.recordCount(), 1);
    t.setFilter({{"ID", "WEEK02"}});
    EXPECT_EQ(column(t, "ID"), QStringList({"WEEK02"}));
    t.setFilter({{"EventType", "01"}, {"PlayerId", "1"}});
    EXPECT_EQ(column(t, "ID"), QStringList({"week02", "x' OR '1'='1"}));
    // A field name that does not exist throws instead of becoming part of the query.
    EXPECT_THROW(t.setFilter({{"ID = ID --", "x"}}), EDatabaseError);
    t.setFiltered(false);
    EXPECT_EQ(t.recordCount(), 5);
}

// The detail table shows only the files of the current event, ordered by PlayDegree rather than by
// file name. An append in the detail takes its EventID from the master. A file already in the
// event is refused.
TEST_P(TableTest, DetailFollowsTheMasterInPlayDegreeOrder)
{
    addEvent(dataDir, "00000001", "一", "08:00:00", "09:00:00");
    addEvent(dataDir, "00000002", "二", "10:00:00", "11:00:00");
    addFile(dataDir, "00000001", "0002", "/music/b.mp3");
    addFile(dataDir, "00000001", "0001", "/music/z.mp3");
    addFile(dataDir, "00000001", "0003", "/music/a.mp3");
    addFile(dataDir, "00000002", "0001", "/music/c.mp3");

    TTable events, files;
    events.open(dataDir, "EventLib.db");
    files.open(dataDir, "FileLib.db");
    // The detail field is spelled "Eventid" and the master field "EventID", so the link also
    // matches field names whatever their case.
    files.setMasterSource(&events, "Eventid", "EventID");
    AddScheduleDisplayFields(events);
    AddScheduleDisplayFields(files);
    events.first();
    EXPECT_EQ(column(files, "AudioFile"),
              QStringList({"/music/z.mp3", "/music/b.mp3", "/music/a.mp3"}));
    EXPECT_EQ(files.fieldByName("stEventName").asString(), "一");
    events.next();
    EXPECT_EQ(column(files, "AudioFile"), QStringList({"/music/c.mp3"}));
    EXPECT_EQ(files.fieldByName("stEventName").asString(), "二");

    files.append();
    // The appended detail row already carries the current event's ID.
    EXPECT_EQ(files.fieldByName("EventID").asString(), "00000002");
    files.fieldByName("PlayDegree").setAsString("0002");
    files.fieldByName("AudioFile").setAsString("/music/c.mp3"); // already in the event
    EXPECT_THROW(files.post(), EDatabaseError);
    files.fieldByName("AudioFile").setAsString("/music/d.mp3");
    files.post();
    EXPECT_EQ(files.recordCount(), 2);

    // Rows deleted by a query come back only with a refresh.
    TQuery q(dataDir);
    // The value is bound as the named parameter :_EventID. execSql returns the number of rows
    // deleted: 2, that is c.mp3 and the d.mp3 posted above.
    q.setSql("DELETE FROM FileLib WHERE EventID = :_EventID");
    q.setParam("_EventID", "00000002");
    EXPECT_EQ(q.execSql(), 2);
    // The delete went through a separate TQuery, so files still shows its old rows until
    // refresh().
    EXPECT_EQ(files.recordCount(), 2);
    files.refresh();
    EXPECT_TRUE(files.isEmpty());
    // Moving the master back to event 00000001 reloads its three files into the detail.
    events.first();
    EXPECT_EQ(files.recordCount(), 3);
}

// Display fields turn codes into Chinese text. The ID prefixes WEEK and DAY give 周库 and 日库, while
// YEAR gives an empty text. The player values 1, 23 and 0 give 播放器二, 播放器二四 and 播放器一.
TEST_P(TableTest, DisplayFieldsShowTheTextsOfTheirRows)
{
    addEvent(dataDir, "00000001", "一", "08:00:00", "09:00:00", 1);
    addEntry(dataDir, "WEEK02", "00000001", 1, "01");
    addEntry(dataDir, "DAY00", "00000001", 23, "00");
    addEntry(dataDir, "YEAR0230", "00000001", 0, "x");
    TTable events, entries;
    events.open(dataDir, "EventLib");
    entries.open(dataDir, "Timerlib");
    AddScheduleDisplayFields(events);
    AddScheduleDisplayFields(entries);
    EXPECT_EQ(events.fieldByName("TimeModeCn").asString(), "时段随机播放");
    EXPECT_EQ(column(entries, "LibCnName"), QStringList({"周库", "日库", ""}));
    EXPECT_EQ(column(entries, "LibPlayNameCn"),
              QStringList({"播放器二", "播放器二四", "播放器一"}));
    EXPECT_THROW(entries.fieldByName("EventName").setAsString("x"), EDatabaseError);
}

// Another connection, named "designer", holds a write transaction open. A TQuery opened meanwhile
// does not wait for it: it sees only the committed row, and after the commit it sees both rows.
TEST_F(LocalTableTest, ReadersGoOnWhileAnotherProgramWrites)
{
    addEvent(dataDir, "00000001", "一", "08:00:00", "09:00:00");
    // The designer's write transaction, in a connection of its own.
    QSqlDatabase writer = QSqlDatabase::addDatabase("QSQLITE", "designer");
    writer.setDatabaseName(dataDir + "schedule.db");
    ASSERT_TRUE(writer.open());
    {
        QSqlQuery w(writer);
        // BEGIN IMMEDIATE takes the write lock at once, so the read below really overlaps a held
        // write transaction.
        ASSERT_TRUE(w.exec("BEGIN IMMEDIATE"));
        ASSERT_TRUE(w.exec("INSERT INTO EventLib (EventID, EventName) VALUES ('00000002', '二')"));

        TQuery reader(dataDir);
        reader.setSql("SELECT EventID FROM EventLib");
        reader.open(); // does not wait for the writer
        EXPECT_EQ(reader.recordCount(), 1);
        ASSERT_TRUE(w.exec("COMMIT"));
        reader.open();
        EXPECT_EQ(reader.recordCount(), 2);
    }
    writer.close();
    // The handle is emptied before removeDatabase, so the "designer" connection is no longer in
    // use when it is removed.
    writer = QSqlDatabase();
    QSqlDatabase::removeDatabase("designer");

    TQuery mode(dataDir);
    mode.setSql("PRAGMA journal_mode");
    mode.open();
    // SQLite's WAL journal mode is what lets readers go on while a write transaction is open.
    EXPECT_EQ(mode.fieldByName("journal_mode").asString(), "wal");
}

// TEST_P cases run only once they are instantiated. This line does that for the TableTest cases.
KV_BOTH_BACKENDS(TableTest);
