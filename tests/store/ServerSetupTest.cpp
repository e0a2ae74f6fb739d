// Putting the tables on a database server: server.conf, the setup program's --server
// and --copy-local, and the watch that tells of changes and of the server's absence.
#include "ChildProcess.h"
#include "Query.h"
#include "ScheduleRows.h"
#include "ScheduleWatch.h"
#include "ServerConf.h"
#include "ServerProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using kvtest::addEntry;
using kvtest::addEvent;
using kvtest::addFile;

namespace
{
struct TRun {
    int exitCode = -1;
    QString output;
};

// The setup program's exit code and what it wrote to either output.
TRun runSetup(const QStringList& args)
{
    QByteArray output;
    const int code =
        kvtest::runProgram(KV_BIN_DIR "/kelmarvoxen-setup", args, &output, 60000, false, true);
    return {code, QString::fromUtf8(output)};
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(ServerConf, PasswordsNeverLeaveTheConnectionString)
{
    const struct {
        const char* given;
        const char* kept;
        bool hadPassword;
    } cases[] = {
        {"host=db dbname=kv user=kv", "host=db dbname=kv user=kv", false},
        {"host=db password=secret user=kv", "host=db user=kv", true},
        {"host=db  password = 'se cr\\'et'  user=kv", "host=db user=kv", true},
        {"PASSWORD=x service=kv", "service=kv", true},
        {"postgresql://kv:secret@db/kv", "postgresql://kv@db/kv", true},
        {"postgresql://kv@db/kv?password=secret&sslmode=require",
         "postgresql://kv@db/kv?sslmode=require", true},
        // The client key's passphrase is as secret, and a key may be spelt with escapes.
        {"host=db sslpassword=secret sslkey=/k", "host=db sslkey=/k", true},
        {"postgresql://db/kv?sslpassword=secret", "postgresql://db/kv", true},
        {"postgresql://db/kv?pass%77ord=secret&sslmode=require",
         "postgresql://db/kv?sslmode=require", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        bool had = !c.hadPassword;
        EXPECT_EQ(ConnInfoWithoutPassword(c.given, &had), c.kept);
        EXPECT_EQ(had, c.hadPassword);
        EXPECT_TRUE(ConnInfoReadable(c.given));
    }
    // Qt's driver takes key=value words: a URI is taken apart.
    EXPECT_EQ(ConnInfoKeywords("postgresql://kv@db:5433/kv%20db?sslmode=require"),
              "host='db' port=5433 dbname='kv db' user='kv' sslmode='require'");
    EXPECT_EQ(ConnInfoKeywords(" service=kv "), "service=kv");

    // Unreadable: nothing of it is shown, since a password may hide in it.
    for (const char* bad : {"host=db password='unterminated", "just words", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ConnInfoReadable(bad));
        EXPECT_FALSE(ConnInfoWithoutPassword(bad).contains("unterminated"));
    }
}

TEST(ServerConf, TheFileNamesTheServerWithoutAPassword)
{
    QTemporaryDir tmp;
    const QString dataDir = tmp.path() + "/data";
    EXPECT_TRUE(ReadServerConnInfo(dataDir).isEmpty()); // no file: SQLite
    // A password never reaches the file: it is left out when the string is checked.
    const TServerConnInfo withPassword("host=db password=secret");
    EXPECT_TRUE(withPassword.passwordLeftOut());
    EXPECT_EQ(withPassword.text(), "host=db");
    EXPECT_THROW(TServerConnInfo("host=db password='unterminated"), EDatabaseError);
    WriteServerConf(dataDir, TServerConnInfo("host=db dbname=kv"));
    EXPECT_EQ(ReadServerConnInfo(dataDir), "host=db dbname=kv");
    // It is read once, yet a setup run that names another server is seen at once.
    WriteServerConf(dataDir, TServerConnInfo("host=db dbname=kw"));
    EXPECT_EQ(ReadServerConnInfo(dataDir), "host=db dbname=kw");

    // A file that names no server is an error, never a quiet fall-back to the files.
    for (const QByteArray& text : {QByteArray("# nothing\n\n"), QByteArray("no server here\n")}) {
        QFile f(dataDir + "/server.conf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        EXPECT_THROW(ReadServerConnInfo(dataDir), EDatabaseError);
        EXPECT_THROW(TDatabase::open(dataDir, ScheduleDatabase), EDatabaseError);
    }
    ASSERT_TRUE(QFile::remove(dataDir + "/server.conf"));
    EXPECT_TRUE(ReadServerConnInfo(dataDir).isEmpty());
}

// Qt's driver turns every ";" of its connect options into a space: the settings with a
// setter of their own go there whole, and any other value holding one is refused.
TEST(ServerConf, ValuesWithASemicolonGoThroughTheSettersOrAreRefused)
{
    const QString keepalives =
        " keepalives=1 keepalives_idle=5 keepalives_interval=2 keepalives_count=2";
    const QString limits = " connect_timeout=2 tcp_user_timeout=2000" + keepalives;
    const struct {
        const char* given;
        const char* host;
        const char* dbname;
        const char* user;
        QString options;
    } cases[] = {
        {"host=db dbname='kv;x' user=a\\;b sslmode=require", "db", "kv;x", "a;b",
         "sslmode=require" + limits},
        {"postgresql://kv@db/kv%3Bx?application_name=kv", "db", "kv;x", "kv",
         "application_name='kv'" + limits},
        {"host=a host='b;c' service=kv connect_timeout=5", "b;c", "", "",
         "service=kv connect_timeout=5 tcp_user_timeout=2000" + keepalives},
        {"dbname='it\\'s' tcp_user_timeout=0 keepalives_idle=1", "", "it's", "",
         "tcp_user_timeout=0 keepalives_idle=1 connect_timeout=2 keepalives=1 "
         "keepalives_interval=2 keepalives_count=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const TServerConnect parts = ServerConnectParts(c.given);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.dbname, c.dbname);
        EXPECT_EQ(parts.user, c.user);
        EXPECT_EQ(parts.options, c.options);
        EXPECT_NO_THROW(TServerConnInfo{c.given});
    }
    for (const char* refused : {"host=db options='-c search_path=kv;x'", "application_name=a;b",
                                "postgresql://db/kv?application_name=a%3Bb"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(ServerConnectParts(refused), EDatabaseError);
        EXPECT_THROW(TServerConnInfo{refused}, EDatabaseError);
    }
}

TEST(ServerConf, AServerOnAnotherComputerWithoutACertificateCheckIsWarnedOf)
{
    const struct {
        const char* given;
        bool warned;
    } cases[] = {
        {"host=/run/postgresql dbname=kv", false},
        {"host=localhost dbname=kv", false},
        {"hostaddr=127.0.0.1", false},
        {"service=kv", false},
        {"host=db.school.example dbname=kv", true},
        {"host=db sslmode=require", true},
        {"host=localhost,db sslmode=prefer", true},
        {"hostaddr=10.0.0.5", true},
        {"postgresql://db/kv", true},
        {"host=db sslmode=verify-full", false},
        {"postgresql://db/kv?sslmode=verify-ca", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const QString warning = ServerTransportWarning(c.given);
        EXPECT_EQ(!warning.isEmpty(), c.warned) << qPrintable(warning);
        if (c.warned)
            EXPECT_TRUE(warning.contains("sslmode=verify-full"));
    }
}

class ServerSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KV_REQUIRE_TEST_SERVER();
        schema = std::make_unique<kvtest::ServerSchema>();
        dataDir = tmp.path() + "/data/";
    }

    QTemporaryDir tmp;
    QString dataDir;
    std::unique_ptr<kvtest::ServerSchema> schema;
};

TEST_F(ServerSetupTest, SetupStripsThePasswordAndTheProgramsUseTheServer)
{
    const TRun run =
        runSetup({"--data-dir", dataDir, "--server", schema->connInfo() + " password=Geheim42"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.output);
    EXPECT_TRUE(run.output.contains("password was left out")) << qPrintable(run.output);
    EXPECT_FALSE(run.output.contains("Geheim42"));
    const QString conf = readAll(dataDir + "server.conf");
    EXPECT_FALSE(conf.contains("Geheim42"));
    EXPECT_EQ(ReadServerConnInfo(dataDir), schema->connInfo());
    EXPECT_FALSE(QFile::exists(dataDir + "schedule.db"));

    addEvent(dataDir, "00000001", "早操", "08:00:00", "08:30:00");
    EXPECT_EQ(TDatabase::open(dataDir, ScheduleDatabase).isServer(), true);
    // Running it again keeps the rows.
    ASSERT_EQ(runSetup({"--data-dir", dataDir, "--server", schema->connInfo()}).exitCode, 0);
    ASSERT_EQ(runSetup({"--data-dir", dataDir}).exitCode, 0);
    EXPECT_EQ(kvtest::rowCount(dataDir, "EventLib"), 1);
}

TEST_F(ServerSetupTest, ASemicolonInAValueReachesTheServerOrTheSetupRefusesIt)
{
    // A role whose name holds a ";", allowed to make the tables in the test's schema.
    struct TRole {
        QString name = QStringLiteral("kv;%1").arg(QCoreApplication::applicationPid());
        ~TRole()
        {
            try {
                kvtest::ServerSchema::exec(
                    QStringLiteral("DROP OWNED BY \"%1\"; DROP ROLE \"%1\"").arg(name));
            } catch (const EKvError& e) {
                ADD_FAILURE() << "the test role stays: " << e.message().toStdString();
            }
        }
    } role;
    kvtest::ServerSchema::exec(
        QStringLiteral("CREATE ROLE \"%1\" LOGIN; GRANT ALL ON SCHEMA %2 TO \"%1\"")
            .arg(role.name, schema->name()));
    const QString connInfo = schema->connInfo() + " user='" + role.name + "'";

    const TRun refused =
        runSetup({"--data-dir", dataDir, "--server", connInfo + " application_name='kv;1'"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.output.contains("application_name")) << qPrintable(refused.output);
    EXPECT_FALSE(QFile::exists(dataDir + "server.conf"));

    const TRun run = runSetup({"--data-dir", dataDir, "--server", connInfo});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.output);
    addEvent(dataDir, "00000001", "早操", "08:00:00", "08:30:00");
    TQuery q(dataDir);
    q.setSql("SELECT current_user AS who, (SELECT count(*) FROM EventLib) AS events");
    q.open();
    EXPECT_EQ(q.fieldByName("who").asString(), role.name);
    EXPECT_EQ(q.fieldByName("events").asInteger(), 1);
}

TEST_F(ServerSetupTest, ATableTheServerLacksIsMissing)
{
    WriteServerConf(dataDir, TServerConnInfo(schema->connInfo())); // no tables made
    TTable t;
    EXPECT_THROW(t.open(dataDir, "EventLib"), EDatabaseError);
    EXPECT_FALSE(t.active());
}

TEST_F(ServerSetupTest, CopyLocalFillsAnEmptyServerWholeAndRefusesOneWithRows)
{
    SetupDataFolder(dataDir);
    addEvent(dataDir, "00000001", "早操", "08:00:00", "08:30:00", 1, 70);
    addEvent(dataDir, "00000002", "午休", "12:00:00", "12:30:00");
    addFile(dataDir, "00000001", "0001", "/m/a.mp3", 2);
    addFile(dataDir, "00000001", "0002", "/m/b.mp3");
    addEntry(dataDir, "WEEK02", "00000002", 1, "01"); // a table without a key keeps
    addEntry(dataDir, "DAY00", "00000001", 0, "00");  // the order the rows came in
    kvtest::appendRow(dataDir, "DayRule",
                      {{"RuleID", "00000001"},
                       {"RuleName", "国庆节"},
                       {"FirstDate", "2026-10-01"},
                       {"LastDate", "2026-10-07"},
                       {"Yearly", 1},
                       {"PlayerId", -1},
                       {"RuleKind", 0}});
    {
        TTable ops;
        ops.open(dataDir, "Operator");
        ops.append();
        ops.fieldByName("User").setAsString("boss");
        ops.fieldByName("Pass").setAsString("Clear9xy"); // kept as typed by an older installation
        ops.fieldByName("Popedom").setAsString("administrators");
        ops.post();
    }
    EXPECT_NE(runSetup({"--data-dir", dataDir, "--copy-local"}).exitCode, 0); // needs --server

    const TRun run =
        runSetup({"--data-dir", dataDir, "--server", schema->connInfo(), "--copy-local"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.output);
    EXPECT_TRUE(run.output.contains(
        "copied 2 events, 2 event files, 2 library entries, 1 day rules, 1 operators"))
        << qPrintable(run.output);

    TQuery q(dataDir);
    q.setSql("SELECT T.ID, E.EventName, E.StartTime, E.PlayMode, E.Volume FROM Timerlib T, "
             "EventLib E WHERE T.EventID = E.EventID");
    q.open();
    ASSERT_EQ(q.recordCount(), 2);
    TTable entries;
    entries.open(dataDir, "Timerlib");
    EXPECT_EQ(entries.fieldByName("ID").asString(), "WEEK02");
    TTable files;
    files.open(dataDir, "FileLib");
    EXPECT_EQ(files.fieldByName("PlayTimes").asInteger(), 2);
    TTable ops;
    ops.open(dataDir, "Operator");
    ASSERT_TRUE(ops.findKey({"boss"}));
    EXPECT_EQ(ops.fieldByName("Popedom").asString(), "administrators");
    // The password went to the server hashed, never as typed, and is hashed here too.
    EXPECT_TRUE(ops.fieldByName("Pass").asString().startsWith("$argon2id$"));
    TTable local;
    local.open(TDatabase::openLocal(dataDir, OperatorDatabase), "Operator");
    ASSERT_TRUE(local.findKey({"boss"}));
    EXPECT_TRUE(local.fieldByName("Pass").asString().startsWith("$argon2id$"));

    // A server with rows is refused, and nothing more is copied.
    const TRun again =
        runSetup({"--data-dir", dataDir, "--server", schema->connInfo(), "--copy-local"});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.output.contains("holds rows already")) << qPrintable(again.output);
    EXPECT_EQ(kvtest::rowCount(dataDir, "EventLib"), 2);
    EXPECT_EQ(kvtest::rowCount(dataDir, "FileLib"), 2);
}

TEST_F(ServerSetupTest, TheWatchTellsABurstOfChangesByAnyClientOnce)
{
    SetupServer(schema->connInfo());
    WriteServerConf(dataDir, TServerConnInfo(schema->connInfo()));
    TScheduleWatch watch;
    QSignalSpy changed(&watch, &TScheduleWatch::scheduleChanged);
    ASSERT_TRUE(watch.start(dataDir));
    EXPECT_TRUE(watch.serverReachable());

    // Another client, writing in its own connection, five rows in a quick burst (one
    // command, so that a busy machine does not stretch it past the reload's second).
    QStringList inserts;
    for (int i = 1; i <= 5; ++i)
        inserts << QStringLiteral("INSERT INTO %1.Timerlib (ID, EventID, PlayerId) "
                                  "VALUES ('DAY00', '%2', 0)")
                       .arg(schema->name())
                       .arg(i);
    kvtest::ServerSchema::exec(inserts.join("; "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 1000));
    QTest::qWait(2 * TScheduleWatch::SettleMs);
    EXPECT_EQ(changed.count(), 1);

    // Another site's schedule in another schema of the same database is not this one's.
    kvtest::ServerSchema otherSite;
    SetupServer(otherSite.connInfo());
    kvtest::ServerSchema::exec("INSERT INTO " + otherSite.name() +
                               ".Timerlib (ID, EventID, PlayerId) VALUES ('DAY00', '1', 0)");
    QTest::qWait(3 * TScheduleWatch::SettleMs);
    EXPECT_EQ(changed.count(), 1);

    // A write that is rolled back tells nothing.
    kvtest::ServerSchema::exec("BEGIN; DELETE FROM " + schema->name() + ".Timerlib; ROLLBACK");
    QTest::qWait(3 * TScheduleWatch::SettleMs);
    EXPECT_EQ(changed.count(), 1);

    QTemporaryDir noServer;
    TScheduleWatch idle;
    EXPECT_FALSE(idle.start(noServer.path()));
    EXPECT_FALSE(idle.watching());
}

TEST_F(ServerSetupTest, AWriteBehindAnotherClientsOpenTransactionFailsWithinSeconds)
{
    SetupServer(schema->connInfo());
    WriteServerConf(dataDir, TServerConnInfo(schema->connInfo()));
    addEvent(dataDir, "00000001", "早操", "08:00:00", "08:30:00");
    // Another client holds the table and does not let go (reads still pass).
    const TDatabase other = TDatabase::openServer(kvtest::testServer());
    QSqlQuery hold(other.connection());
    ASSERT_TRUE(hold.exec("BEGIN"));
    ASSERT_TRUE(hold.exec("LOCK TABLE " + schema->name() + ".EventLib IN EXCLUSIVE MODE"));

    TTable events;
    events.open(dataDir, "EventLib");
    events.edit();
    events.fieldByName("EventName").setAsString("午操");
    QElapsedTimer waited;
    waited.start();
    try {
        events.post();
        ADD_FAILURE() << "the write went through a held lock";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("lock timeout")) << qPrintable(e.message());
    }
    EXPECT_GE(waited.elapsed(), ServerLockTimeoutMs - 500);
    EXPECT_LT(waited.elapsed(), ServerStatementTimeoutMs);
    events.cancel();
    hold.exec("ROLLBACK");
    // Once the other client let go, the write goes through.
    events.edit();
    events.fieldByName("EventName").setAsString("午操");
    events.post();
}

TEST_F(ServerSetupTest, ABusyWriterHoldsTheReloadOffForASecondAtMost)
{
    SetupServer(schema->connInfo());
    WriteServerConf(dataDir, TServerConnInfo(schema->connInfo()));
    TScheduleWatch watch;
    ASSERT_TRUE(watch.start(dataDir));
    QElapsedTimer clock;
    clock.start();
    QList<qint64> told;
    QObject::connect(&watch, &TScheduleWatch::scheduleChanged,
                     [&] { told.append(clock.elapsed()); });
    // Another client writes 50 times a second for three seconds.
    for (int i = 0; clock.elapsed() < 3000; ++i) {
        kvtest::ServerSchema::exec(QStringLiteral("INSERT INTO %1.Timerlib (ID, EventID, PlayerId) "
                                                  "VALUES ('DAY00', '%2', 0)")
                                       .arg(schema->name())
                                       .arg(i));
        QTest::qWait(20);
    }
    ASSERT_GE(told.size(), 2) << "reloads while the writer went on";
    EXPECT_LT(told[0], TScheduleWatch::LongestSettleMs + 500);
    for (int i = 1; i < told.size(); ++i)
        EXPECT_LT(told[i] - told[i - 1], TScheduleWatch::LongestSettleMs + 500) << i;
}

TEST(ServerWatch, AServerThatStopsAnsweringIsNoticedWithinTheKeepaliveTime)
{
    KV_REQUIRE_TEST_SERVER();
    QTemporaryDir tmp;
    const kvtest::OwnCluster cluster("stopped");
    ASSERT_FALSE(cluster.connInfo().isEmpty());
    const QString dataDir = tmp.path() + "/data";
    SetupServer(cluster.connInfo());
    WriteServerConf(dataDir, TServerConnInfo(cluster.connInfo()));
    TScheduleWatch watch;
    QSignalSpy lost(&watch, &TScheduleWatch::serverLost);
    ASSERT_TRUE(watch.start(dataDir));
    QTest::qWait(1500);
    EXPECT_EQ(lost.count(), 0);

    // The server's process stops: its socket still takes what is sent, nobody answers.
    ASSERT_TRUE(cluster.freeze(true));
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return lost.count() > 0; },
        1000 * (ServerKeepaliveIdleS + ServerKeepaliveCount * ServerKeepaliveIntervalS)))
        << "not noticed within " << waited.elapsed() << " ms";
    EXPECT_FALSE(watch.serverReachable());
    watch.stop();
    ASSERT_TRUE(cluster.freeze(false));
}

TEST(ServerWatch, AServerThatGoesAwayIsToldAndFoundAgain)
{
    KV_REQUIRE_TEST_SERVER();
    QTemporaryDir tmp;
    const kvtest::OwnCluster cluster("watch");
    const QString connInfo = cluster.connInfo();
    ASSERT_FALSE(connInfo.isEmpty());

    const QString dataDir = tmp.path() + "/data";
    SetupServer(connInfo);
    WriteServerConf(dataDir, TServerConnInfo(connInfo));
    TScheduleWatch watch;
    QSignalSpy lost(&watch, &TScheduleWatch::serverLost);
    QSignalSpy back(&watch, &TScheduleWatch::serverRegained);
    QSignalSpy changed(&watch, &TScheduleWatch::scheduleChanged);
    ASSERT_TRUE(watch.start(dataDir));

    ASSERT_TRUE(cluster.control("stop"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.count() > 0; }, 5000));
    EXPECT_FALSE(watch.serverReachable());
    TQuery q(dataDir);
    q.setSql("SELECT EventID FROM EventLib");
    EXPECT_THROW(q.open(), EServerUnavailable);

    ASSERT_TRUE(cluster.control("start"));
    // Found by the store's prober, which asks a silent server less often as time goes by.
    ASSERT_TRUE(QTest::qWaitFor([&] { return back.count() > 0; }, 2 * ServerProbe::LongestPauseMs));
    EXPECT_TRUE(watch.serverReachable());
    EXPECT_EQ(lost.count(), 1);
    // Whatever changed meanwhile counts as a change; the query connects again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 1000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            try {
                q.open();
                return true;
            } catch (const EServerUnavailable&) {
                return false;
            }
        },
        3000));
    // Changes are heard again on the new connection.
    changed.clear();
    addEvent(dataDir, "00000001", "x", "08:00:00", "09:00:00");
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 1000));

    watch.stop();
}

TEST(ServerProbe, OpensNeverWaitOnAServerKnownToBeAway)
{
    KV_REQUIRE_TEST_SERVER();
    QTemporaryDir tmp;
    const kvtest::OwnCluster cluster("probe");
    ASSERT_FALSE(cluster.connInfo().isEmpty());
    const QString dataDir = tmp.path() + "/data";
    SetupServer(cluster.connInfo());
    WriteServerConf(dataDir, TServerConnInfo(cluster.connInfo()));
    // How long an open that fails takes, in ms.
    auto failingOpen = [&] {
        QElapsedTimer t;
        t.start();
        EXPECT_THROW(TDatabase::open(dataDir, ScheduleDatabase), EServerUnavailable);
        return t.elapsed();
    };

    ASSERT_TRUE(cluster.freeze(true));
    // The first open waits for the time limit on connecting (2 s), and the server then
    // counts as away: the opens that follow, as the clock's ticks would make them, go
    // to no network while the prober asks for the server and waits on it.
    EXPECT_GE(failingOpen(), 1000);
    for (int i = 0; i < 30; ++i) {
        EXPECT_LT(failingOpen(), 500) << "open " << i;
        QTest::qWait(100);
    }
    // It answers again: an open connects once the prober has heard it.
    ASSERT_TRUE(cluster.freeze(false));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            try {
                return TDatabase::open(dataDir, ScheduleDatabase).isServer();
            } catch (const EServerUnavailable&) {
                return false;
            }
        },
        2 * ServerProbe::LongestPauseMs));
}
