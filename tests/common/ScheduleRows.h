#pragma once
// A data folder set up as an installation makes it, and rows for its schedule tables,
// written through the table store.
#include "DataFolderSetup.h"
#include "DayRules.h"
#include "Table.h"
#include "TestServer.h"

#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <utility>

namespace kvtest
{

// The number of rows in a table of the data folder.
inline int rowCount(const QString& dataDir, const QString& table)
{
    TTable t;
    t.open(dataDir, table);
    return t.recordCount();
}

// Appends one row to a table of the data folder: each field with its text or number.
inline void appendRow(const QString& dataDir, const QString& table,
                      std::initializer_list<std::pair<const char*, QVariant>> fields)
{
    TTable t;
    t.open(dataDir, table);
    t.append();
    for (const auto& [name, value] : fields) {
        if (value.typeId() == QMetaType::Int)
            t.fieldByName(name).setAsInteger(value.toInt());
        else
            t.fieldByName(name).setAsString(value.toString());
    }
    t.post();
}

inline void addEvent(const QString& dataDir, const QString& id, const QString& name,
                     const QString& start, const QString& end, int playMode = 0, int volume = 100)
{
    appendRow(dataDir, "EventLib",
              {{"EventID", id},
               {"EventName", name},
               {"StartTime", start},
               {"EndTime", end},
               {"Comment", QString()},
               {"PlayMode", playMode},
               {"Volume", volume}});
}

inline void addFile(const QString& dataDir, const QString& eventId, const QString& playDegree,
                    const QString& path, int playTimes = 1)
{
    appendRow(dataDir, "FileLib",
              {{"EventID", eventId},
               {"PlayDegree", playDegree},
               {"AudioFile", path},
               {"PlayTimes", playTimes}});
}

inline void addEntry(const QString& dataDir, const QString& key, const QString& eventId,
                     int playerId, const QString& eventType)
{
    appendRow(
        dataDir, "Timerlib",
        {{"ID", key}, {"EventID", eventId}, {"PlayerId", playerId}, {"EventType", eventType}});
}

// A day off for every player or one, or with a weekday (1 = Sunday) a make-up day.
inline TDayRule dayRule(const QString& name, const QDate& first, const QDate& last,
                        bool yearly = false, int player = AllPlayers, int makeUpWeekDay = 0)
{
    TDayRule rule;
    rule.Name = name;
    rule.First = first;
    rule.Last = last;
    rule.Yearly = yearly;
    rule.PlayerId = player;
    rule.Kind = makeUpWeekDay ? TDayRuleKind::MakeUp : TDayRuleKind::DayOff;
    rule.WeekDay = makeUpWeekDay;
    return rule;
}

// That rule stored in the data folder's schedule; dates as "yyyy-MM-dd".
inline void addDayRule(const QString& dataDir, const QString& name, const QString& first,
                       const QString& last, bool yearly = false, int player = AllPlayers,
                       int makeUpWeekDay = 0)
{
    const TDatabase schedule = TDatabase::open(dataDir, ScheduleDatabase);
    TTransaction transaction(schedule);
    InsertDayRule(schedule,
                  dayRule(name, QDate::fromString(first, Qt::ISODate),
                          QDate::fromString(last, Qt::ISODate), yearly, player, makeUpWeekDay));
    transaction.commit();
}

enum class Backend { Local, Server };

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::Local ? "SQLite" : "PostgreSQL";
}

// A fresh data folder with both databases and all their tables.
class DataFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { setUpData(Backend::Local); }

    // The tables in SQLite files of the data folder, or on a schema of the test server
    // named in the data folder's server.conf.
    void setUpData(Backend backend)
    {
        ASSERT_TRUE(tmp.isValid());
        dataDir = tmp.path() + "/data/";
        if (backend == Backend::Local) {
            SetupDataFolder(dataDir);
            return;
        }
        KV_REQUIRE_TEST_SERVER();
        schema = std::make_unique<ServerSchema>();
        SetupServer(schema->connInfo());
        WriteServerConf(dataDir, TServerConnInfo(schema->connInfo()));
    }
    bool onServer() const { return bool(schema); }

    QTemporaryDir tmp;
    QString dataDir;
    std::unique_ptr<ServerSchema> schema;
};

// The same cases on both back ends.
class BackendTest : public DataFolderTest, public ::testing::WithParamInterface<Backend>
{
protected:
    void SetUp() override { setUpData(GetParam()); }
};

#define KV_BOTH_BACKENDS(suite)                                                                    \
    INSTANTIATE_TEST_SUITE_P(Backends, suite,                                                      \
                             ::testing::Values(kvtest::Backend::Local, kvtest::Backend::Server),   \
                             kvtest::backendName)

} // namespace kvtest
