#pragma once
// A data folder set up as an installation makes it, and rows for its schedule tables,
// written through the table store.
#include "DataFolderSetup.h"
#include "Table.h"
#include "TestServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace kvtest
{

inline void addEvent(const QString& dataDir, const QString& id, const QString& name,
                     const QString& start, const QString& end, int playMode = 0, int volume = 100)
{
    TTable t;
    t.open(dataDir, "EventLib");
    t.append();
    t.fieldByName("EventID").setAsString(id);
    t.fieldByName("EventName").setAsString(name);
    t.fieldByName("StartTime").setAsString(start);
    t.fieldByName("EndTime").setAsString(end);
    t.fieldByName("Comment").setAsString(QString());
    t.fieldByName("PlayMode").setAsInteger(playMode);
    t.fieldByName("Volume").setAsInteger(volume);
    t.post();
}

inline void addFile(const QString& dataDir, const QString& eventId, const QString& playDegree,
                    const QString& path, int playTimes = 1)
{
    TTable t;
    t.open(dataDir, "FileLib");
    t.append();
    t.fieldByName("EventID").setAsString(eventId);
    t.fieldByName("PlayDegree").setAsString(playDegree);
    t.fieldByName("AudioFile").setAsString(path);
    t.fieldByName("PlayTimes").setAsInteger(playTimes);
    t.post();
}

inline void addEntry(const QString& dataDir, const QString& key, const QString& eventId,
                     int playerId, const QString& eventType)
{
    TTable t;
    t.open(dataDir, "Timerlib");
    t.append();
    t.fieldByName("ID").setAsString(key);
    t.fieldByName("EventID").setAsString(eventId);
    t.fieldByName("PlayerId").setAsInteger(playerId);
    t.fieldByName("EventType").setAsString(eventType);
    t.post();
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

#define KV_BOTH_BACKENDS(suite)                                                              \
    INSTANTIATE_TEST_SUITE_P(Backends, suite,                                                \
                             ::testing::Values(kvtest::Backend::Local, kvtest::Backend::Server), \
                             kvtest::backendName)

} // namespace kvtest
