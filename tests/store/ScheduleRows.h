/*
 * Test helpers that each write one row into a schedule table. Each one opens its own TTable on the
 * data folder, appends a row, sets every field it names and posts it. Unless a caller passes other
 * values, an event gets play mode 0 and volume 100, and a file gets one play. DataFolderTest gives
 * each test its own temporary directory and sets up the data folder inside it before the test body
 * runs, so the helpers can write into it straight away.
 */
#pragma once
// A data folder set up as an installation makes it, and rows for its schedule tables,
// written through the table store.
#include "DataFolderSetup.h"
#include "Table.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    // Comment is set explicitly to an empty string rather than left untouched.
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

// A fresh data folder with both databases and all their tables.
class DataFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here stops the test before any path inside the missing directory is
        // used.
        ASSERT_TRUE(tmp.isValid());
        // The trailing slash lets tests join file names straight onto dataDir.
        dataDir = tmp.path() + "/data/";
        SetupDataFolder(dataDir);
    }

    // The directory and everything the test wrote in it are removed when the fixture is destroyed.
    QTemporaryDir tmp;
    QString dataDir;
};

} // namespace kvtest
