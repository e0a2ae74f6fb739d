// A library loaded into the process shares the host's store connections, clock seam and
// message-box seam: each exists once in the process.
#include "Clock.h"
#include "DataFolderSetup.h"
#include "Database.h"
#include "TestSupport.h"

#include <QLibrary>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

class SharedLibrariesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        probe.setFileName(KV_PROBE_LIBRARY);
        ASSERT_TRUE(probe.load()) << qPrintable(probe.errorString());
    }
    void TearDown() override
    {
        probe.unload();
        Clock::setSource({});
    }
    template <typename Fn> Fn resolve(const char* name)
    {
        auto fn = reinterpret_cast<Fn>(probe.resolve(name));
        EXPECT_TRUE(fn) << name;
        return fn;
    }
    QLibrary probe;
};

TEST_F(SharedLibrariesTest, TheLibrarySeesTheHostsClock)
{
    const QDateTime moment(QDate(2031, 7, 1), QTime(8, 0, 0));
    Clock::setFixed(moment);
    auto now = resolve<qint64 (*)()>("ProbeNow");
    ASSERT_TRUE(now);
    EXPECT_EQ(now(), moment.toMSecsSinceEpoch());
}

TEST_F(SharedLibrariesTest, TheLibraryUsesTheHostsDatabaseConnection)
{
    QTemporaryDir data;
    SetupDataFolder(data.path());
    const TDatabase db = TDatabase::open(data.path(), ScheduleDatabase);
    // A row inside the host's open transaction is seen only through the same connection;
    // a second connection would not see it (and would wait for the write lock to read).
    TTransaction transaction(db);
    QSqlQuery insert(db.connection());
    ASSERT_TRUE(insert.exec("INSERT INTO EventLib (EventID, EventName, StartTime, EndTime, "
                            "PlayMode, Volume) VALUES ('00000001', 'a', '08:00:00', '08:01:00', "
                            "0, 100)"))
        << qPrintable(insert.lastError().text());
    auto count = resolve<int (*)(const char*)>("ProbeEventCount");
    ASSERT_TRUE(count);
    EXPECT_EQ(count(data.path().toUtf8().constData()), 1);
}

TEST_F(SharedLibrariesTest, TheLibrarysMessagesReachTheHostsHook)
{
    kvtest::MessageRecorder operatorAnswers;
    operatorAnswers.answers = {MsgAnswer::No};
    auto ask = resolve<bool (*)(const char*)>("ProbeAsk");
    ASSERT_TRUE(ask);
    EXPECT_FALSE(ask("继续?"));
    ASSERT_EQ(operatorAnswers.messages.size(), 1);
    EXPECT_EQ(operatorAnswers.messages[0].text, "继续?");
}

} // namespace
