// Two consoles, each from its own program folder, share one schedule on a database
// server: each plays player 1 in timed mode on its own null sink. Events placed through
// the server's tables after both started must sound on both sinks at their seconds, and
// the server stopped and started again between two events must not cost the second.
#include "ChildProcess.h"
#include "DataFolderSetup.h"
#include "MonitorRecorder.h"
#include "ScheduleRows.h"
#include "ServerConf.h"
#include "SoundFiles.h"
#include "TestServer.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace
{
constexpr int Rate = kvtest::MonitorRecorder::Rate;

// The share of 50 ms blocks between two moments (seconds from the recording's start)
// that are loud.
double LoudShare(const QByteArray& mono16, double from, double to)
{
    const auto* samples = reinterpret_cast<const qint16*>(mono16.constData());
    const qsizetype count = mono16.size() / 2;
    const qsizetype block = Rate / 20;
    int blocks = 0, loud = 0;
    for (qsizetype start = qsizetype(from * Rate); start + block <= qMin(count, qsizetype(to * Rate));
         start += block) {
        double energy = 0;
        for (qsizetype i = start; i < start + block; ++i)
            energy += double(samples[i]) * samples[i];
        ++blocks;
        loud += std::sqrt(energy / block) >= 1000 ? 1 : 0;
    }
    return blocks ? double(loud) / blocks : 0;
}

// A console of its own: program folder, configuration, runtime and state folders.
struct TConsole {
    QTemporaryDir home;
    QString program;
    kvtest::ChildProcess process;

    bool prepare(const QString& connInfo, int card)
    {
        program = home.path() + "/program";
        if (!kvtest::copyProgramFolder(program))
            return false;
        WriteServerConf(program + "/data", TServerConnInfo(connInfo));
        QDir().mkpath(home.path() + "/config/Kelmarvoxen");
        QDir().mkpath(home.path() + "/run");
        QFile::setPermissions(home.path() + "/run", QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner);
        QFile ini(home.path() + "/config/Kelmarvoxen/ORVANTELISKA.ini");
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write("[Common]\r\nLoginFlag=0\r\nMinimizeFlag=0\r\n"
                  "[StartUp]\r\n播放器一=1\r\n播放器二=0\r\n"
                  "[Device]\r\n播放器一=" +
                  QByteArray::number(card) + "\r\n播放器二=" + QByteArray::number(card) + "\r\n");
        return true;
    }
    bool start()
    {
        kvtest::ChildProcess::Setup setup;
        setup.setEnvironment = {"DISPLAY=" + qEnvironmentVariable("KV_XDISPLAY"),
                                "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + home.path() + "/config",
                                "XDG_RUNTIME_DIR=" + home.path() + "/run",
                                "XDG_STATE_HOME=" + home.path() + "/state"};
        setup.workingDirectory = home.path();
        return process.start(program + "/kelmarvoxen", {}, setup);
    }
    QString log() const
    {
        QFile f(home.path() + "/state/Kelmarvoxen/kelmarvoxen.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    ~TConsole()
    {
        if (!process.running())
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// An event of player 1 in the day library, with one file.
void AddEvent(const QString& dataDir, const QString& id, const QDateTime& start,
              const QDateTime& end, const QString& file)
{
    kvtest::addEvent(dataDir, id, id, start.time().toString("HH:mm:ss"),
                     end.time().toString("HH:mm:ss"));
    kvtest::addFile(dataDir, id, "0001", file);
    kvtest::addEntry(dataDir, "DAY00", id, 0, "00");
}

QDateTime WholeSecond(const QDateTime& t)
{
    QDateTime s = t;
    s.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return s;
}
} // namespace

TEST(SharedSchedule, BothConsolesPlayTheServersEventsAndOutliveARestart)
{
    if (!qEnvironmentVariableIsSet("KV_SOUND_SERVER"))
        GTEST_SKIP() << "no sound server for this run";
    KV_REQUIRE_TEST_SERVER();
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("KV_XDISPLAY"));

    // A server of its own, as this test stops and starts it.
    const kvtest::OwnCluster cluster("shared");
    const QString connInfo = cluster.connInfo();
    ASSERT_FALSE(connInfo.isEmpty());
    SetupServer(connInfo);

    QTemporaryDir sounds;
    const QString tone = sounds.path() + "/tone.wav";
    ASSERT_TRUE(kvtest::writeTone(tone, {Rate, 2, 16}, 440, 12000, 4000));

    TConsole a, b;
    ASSERT_TRUE(a.prepare(connInfo, 1));
    ASSERT_TRUE(b.prepare(connInfo, 2));
    kvtest::MonitorRecorder card1("card1", 1);
    kvtest::MonitorRecorder card2("card2", 1);
    ASSERT_TRUE(card1.started() && card2.started());
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    // Both consoles up, in timed mode with an empty day.
    const QDateTime ready = QDateTime::currentDateTime().addSecs(3);
    while (QDateTime::currentDateTime() < ready) {
        card1.drain(10);
        card2.drain(10);
    }

    // Two events placed now, through the server, by neither console.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start1 = WholeSecond(now.addSecs(4));
    const QDateTime end1 = start1.addSecs(3);
    const QDateTime start2 = end1.addSecs(7);
    const QDateTime end2 = start2.addSecs(3);
    if (end2.date() != now.date())
        GTEST_SKIP() << "too close to midnight for a day-library event";
    QTemporaryDir placing;
    WriteServerConf(placing.path(), TServerConnInfo(connInfo));
    AddEvent(placing.path(), "00000001", start1, end1, tone);
    AddEvent(placing.path(), "00000002", start2, end2, tone);

    bool stopped = false, restarted = false;
    while (QDateTime::currentDateTime() < end2.addMSecs(1500)) {
        card1.drain(10);
        card2.drain(10);
        ASSERT_TRUE(a.process.running()) << "console A ended early";
        ASSERT_TRUE(b.process.running()) << "console B ended early";
        const QDateTime t = QDateTime::currentDateTime();
        if (!stopped && t > end1.addSecs(1)) {
            ASSERT_TRUE(cluster.control("stop"));
            stopped = true;
        }
        if (stopped && !restarted && t > end1.addSecs(3)) {
            ASSERT_TRUE(cluster.control("start"));
            restarted = true;
        }
    }
    const QByteArray sound1 = card1.stop();
    const QByteArray sound2 = card2.stop();
    ASSERT_TRUE(restarted);

    const struct {
        const char* card;
        const QByteArray& sound;
        qint64 startedAt;
    } cards[] = {{"card1", sound1, card1.startedAt()}, {"card2", sound2, card2.startedAt()}};
    for (const auto& c : cards) {
        SCOPED_TRACE(c.card);
        auto at = [&](const QDateTime& t) { return (t.toMSecsSinceEpoch() - c.startedAt) / 1000.0; };
        // Within each event (its first and last half second spared for slack) the tone
        // sounds, and between the two events there is silence.
        EXPECT_GT(LoudShare(c.sound, at(start1) + 0.5, at(end1) - 0.5), 0.8);
        EXPECT_GT(LoudShare(c.sound, at(start2) + 0.5, at(end2) - 0.5), 0.8);
        EXPECT_LT(LoudShare(c.sound, at(end1) + 1.5, at(start2) - 0.5), 0.1);
    }
    // The consoles saw the server go and come back.
    for (const TConsole* console : {&a, &b}) {
        EXPECT_TRUE(console->log().contains("日程服务器无法连接")) << qPrintable(console->log());
        EXPECT_TRUE(console->log().contains("日程服务器已恢复连接"));
    }
}
