// The schema's versions: the programs' open refuses a database of another version and
// leaves it as it is; the setup upgrades an older one with its rows.
#include "SchemaVersion.h"
#include "Query.h"
#include "ScheduleRows.h"

#include <QSqlQuery>

namespace
{
using SchemaVersionTest = kvtest::BackendTest;

// Pairs a database file name with one of its tables, so that a database can be opened through a
// table.
struct TDatabaseCase {
    const QString* file;
    const char* table;
};
// The order here, schedule first and then operator, is the order of each version list the tests
// compare.
const TDatabaseCase Databases[] = {
    {&ScheduleDatabase, "EventLib"},
    {&OperatorDatabase, "Operator"},
};

// Returns the message of an ESchemaVersion thrown while opening the table, or an empty string when
// the open succeeds; any other exception passes through to the test.
QString refusal(const QString& dataDir, const char* table)
{
    try {
        TTable t;
        t.open(dataDir, table);
    } catch (const ESchemaVersion& e) {
        return e.message();
    }
    return {};
}
} // namespace

TEST_P(SchemaVersionTest, AnOlderSchemaIsRefusedUntilTheSetupUpgradesItAndANewerOneAlways)
{
    // One row in each of three tables, so the counts at the end show whether the upgrade kept the
    // rows.
    kvtest::addEvent(dataDir, "00000001", "早操", "08:00:00", "08:30:00");
    kvtest::addEntry(dataDir, "DAY00", "00000001", 0, "00");
    kvtest::appendRow(dataDir, "Operator", {{"User", "admin"}});
    // Runs the setup that matches this instance's backend: the server setup when the test runs on
    // a server, the data-folder setup otherwise.
    const auto setUp = [&] {
        if (onServer())
            SetupServer(schema->connInfo());
        else
            SetupDataFolder(dataDir);
    };
    // Reads the stored version of each database in Databases order, giving a list shaped like
    // current.
    const auto versions = [&] {
        QList<int> found;
        for (const auto& d : Databases)
            found.append(StoredSchemaVersion(onServer() ? TDatabase::openServer(schema->connInfo())
                                                        : TDatabase::openLocal(dataDir, *d.file),
                                             *d.file));
        return found;
    };
    const QList<int> current = {CurrentSchemaVersion(ScheduleDatabase),
                                CurrentSchemaVersion(OperatorDatabase)};
    // The single extra step for each database moves its version up by one, e.g. 3 becomes 4.
    const QList<int> next = {current[0] + 1, current[1] + 1};
    ASSERT_EQ(versions(), current);
    {
        // This build's versions become the ones before a newer build's.
        TExtraSchemaStep schedule(ScheduleDatabase, "CREATE TABLE AddedA (A INTEGER)",
                                  "CREATE TABLE AddedA (A INTEGER)");
        // The operator database gets its own step on a differently named table.
        TExtraSchemaStep operators(OperatorDatabase, "CREATE TABLE AddedB (B INTEGER)",
                                   "CREATE TABLE AddedB (B INTEGER)");
        for (const auto& d : Databases) {
            // The stored versions are now one behind: every open is refused with a message that
            // names the setup program.
            const QString said = refusal(dataDir, d.table);
            EXPECT_TRUE(said.contains("请先运行 kelmarvoxen-setup")) << qPrintable(said);
        }
        // A refused open leaves the stored versions unchanged.
        EXPECT_EQ(versions(), current);

        // The setup applies each extra step, raising each stored version to next.
        setUp();
        EXPECT_EQ(versions(), next);
        for (const auto& d : Databases)
            EXPECT_TRUE(refusal(dataDir, d.table).isEmpty()) << d.table;
        // An empty AddedA shows that the step's SQL really ran against the schedule database.
        TQuery added(dataDir, ScheduleDatabase);
        added.setSql("SELECT count(*) AS n FROM AddedA");
        added.open();
        EXPECT_EQ(added.fieldByName("n").asInteger(), 0);
        // The rows were carried through the step.
        EXPECT_EQ(kvtest::rowCount(dataDir, "EventLib"), 1);
        EXPECT_EQ(kvtest::rowCount(dataDir, "Timerlib"), 1);
        EXPECT_EQ(kvtest::rowCount(dataDir, "Operator"), 1);
    }
    // Back to this build: the databases are newer, and neither a program nor the setup
    // changes them.
    for (const auto& d : Databases) {
        const QString said = refusal(dataDir, d.table);
        // A newer database gets a different refusal from an older one.
        EXPECT_TRUE(said.contains("比本程序的第")) << qPrintable(said);
    }
    // The setup also refuses a newer database, and the versions stay at next.
    EXPECT_THROW(setUp(), ESchemaVersion);
    EXPECT_EQ(versions(), next);
}

TEST_P(SchemaVersionTest, TablesThatRecordNoVersionAreTheFirstVersionAndTheSetupUpgradesThem)
{
    kvtest::addEvent(dataDir, "00000001", "早操", "08:00:00", "08:30:00");
    kvtest::appendRow(dataDir, "Operator", {{"User", "admin"}});
    // As the first version's setup left the tables: no version recorded, no day rules,
    // and on a server change notices that name only the table.
    const auto noticeSource = [&] {
        const TDatabase db = TDatabase::openServer(schema->connInfo());
        QSqlQuery q(db.connection());
        q.exec("SELECT prosrc FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
               "WHERE proname = 'kelmarvoxen_schedule_changed' AND nspname = '" +
               schema->name() + "'");
        return q.next() ? q.value(0).toString() : QString();
    };
    if (onServer()) {
        // Removes the version table and the day-rule table, then puts back a notifier that sends
        // only the table name.
        kvtest::ServerSchema::exec("DROP TABLE " + schema->name() + ".SchemaVersion");
        kvtest::ServerSchema::exec("DROP TABLE " + schema->name() + ".DayRule");
        kvtest::ServerSchema::exec(
            "CREATE OR REPLACE FUNCTION " + schema->name() +
            ".kelmarvoxen_schedule_changed() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN "
            "PERFORM pg_notify(''kelmarvoxen_schedule'', TG_TABLE_NAME); RETURN NULL; END'");
        ASSERT_TRUE(noticeSource().contains("TG_TABLE_NAME"));
        ASSERT_FALSE(noticeSource().contains("TG_TABLE_SCHEMA"));
    } else {
        // On SQLite, user_version 0 stands for no version recorded.
        for (const QString& file : {ScheduleDatabase, OperatorDatabase})
            QSqlQuery(TDatabase::openLocal(dataDir, file).connection())
                .exec("PRAGMA user_version = 0");
        QSqlQuery(TDatabase::openLocal(dataDir, ScheduleDatabase).connection())
            .exec("DROP TABLE DayRule");
    }
    const auto dayRules = [&] {
        return (onServer() ? TDatabase::openServer(schema->connInfo())
                           : TDatabase::openLocal(dataDir, ScheduleDatabase))
            .hasTable("DayRule");
    };
    ASSERT_FALSE(dayRules());
    for (const auto& d : Databases) {
        SCOPED_TRACE(d.table);
        const TDatabase db = onServer() ? TDatabase::openServer(schema->connInfo())
                                        : TDatabase::openLocal(dataDir, *d.file);
        // A database with no recorded version reads as version 1.
        EXPECT_EQ(StoredSchemaVersion(db, *d.file), 1);
        // Opens are refused unless version 1 is itself this build's version.
        EXPECT_EQ(refusal(dataDir, d.table).isEmpty(), CurrentSchemaVersion(*d.file) == 1);
    }
    // The setup upgrades both databases from version 1.
    if (onServer())
        SetupServer(schema->connInfo());
    else
        SetupDataFolder(dataDir);
    for (const auto& d : Databases) {
        const TDatabase db = onServer() ? TDatabase::openServer(schema->connInfo())
                                        : TDatabase::openLocal(dataDir, *d.file);
        EXPECT_EQ(StoredSchemaVersion(db, *d.file), CurrentSchemaVersion(*d.file));
    }
    // The upgrade steps recreate DayRule.
    EXPECT_TRUE(dayRules());
    if (onServer())
        EXPECT_TRUE(noticeSource().contains("TG_TABLE_SCHEMA")) << qPrintable(noticeSource());
    // The upgrade kept the rows.
    EXPECT_EQ(kvtest::rowCount(dataDir, "EventLib"), 1);
    EXPECT_EQ(kvtest::rowCount(dataDir, "Operator"), 1);
}

KV_BOTH_BACKENDS(SchemaVersionTest);

TEST(SchemaSteps, EveryStepHasAFileForBothBackEnds)
{
    for (const QString& file : {ScheduleDatabase, OperatorDatabase}) {
        SCOPED_TRACE(file.toStdString());
        QList<TSchemaStep> steps;
        // If the step list for a file cannot be built, the check stops for that file.
        ASSERT_NO_THROW(steps = SchemaSteps(file));
        // A step may change nothing on one back end (a trigger only a server has), but
        // a step that changes nothing at all is a mistake.
        for (const TSchemaStep& step : steps)
            EXPECT_FALSE(SqlStatements(step.local).isEmpty() &&
                         SqlStatements(step.server).isEmpty())
                << step.version;
    }
}
