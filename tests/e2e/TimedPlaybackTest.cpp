// The console run as its own program under the virtual display, against the sound
// server's two null sinks: both players in timed mode on the day library, each on its
// own card, each with an event shortly after launch. The sinks' monitors must carry each
// player's tone on its own card only, from its start second, and silence after its end.
#include "ChildProcess.h"
#include "DataFolderSetup.h"
#include "MonitorRecorder.h"
#include "SoundFiles.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace
{

constexpr int Rate = kvtest::MonitorRecorder::Rate;

// What a recording holds, block by block (50 ms): loud or not, and the tone's frequency.
struct TSoundSpan {
    double first = -1; // seconds from the start of the recording; -1: never loud
    double last = -1;
    // Of the loud blocks between two loud ones, from zero crossings: a block the sound
    // starts, ends or breaks off in counts fewer crossings than its length holds.
    double frequency = 0;
    QList<double> gaps; // seconds of the quiet blocks between the first and the last loud one
};

TSoundSpan Analyse(const QByteArray& mono16)
{
    const auto* samples = reinterpret_cast<const qint16*>(mono16.constData());
    const qsizetype block = Rate / 20;
    struct Block {
        bool loud;
        int crossings;
    };
    QList<Block> blocks;
    for (qsizetype start = 0; start + block <= mono16.size() / 2; start += block) {
        double energy = 0;
        int crossings = 0;
        for (qsizetype i = start; i < start + block; ++i) {
            energy += double(samples[i]) * samples[i];
            if (i > start && (samples[i - 1] < 0) != (samples[i] < 0))
                ++crossings;
        }
        blocks.append({std::sqrt(energy / block) >= 1000, crossings});
    }
    TSoundSpan span;
    qint64 crossings = 0;
    qint64 whole = 0;
    qsizetype lastLoud = -1;
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        if (!blocks[b].loud)
            continue;
        if (span.first < 0)
            span.first = double(b * block) / Rate;
        else
            for (qsizetype q = lastLoud + 1; q < b; ++q)
                span.gaps.append(double(q * block) / Rate);
        lastLoud = b;
        span.last = double((b + 1) * block) / Rate;
        if (b > 0 && blocks[b - 1].loud && b + 1 < blocks.size() && blocks[b + 1].loud) {
            crossings += blocks[b].crossings;
            ++whole;
        }
    }
    if (whole > 0)
        span.frequency = crossings / 2.0 / (double(whole * block) / Rate);
    return span;
}

bool ServerAnswers()
{
    return kvtest::runProgram("pactl", {"info"}, nullptr, 5000) == 0;
}

} // namespace

TEST(TimedPlayback, EachPlayerSoundsOnItsOwnCardWithinItsEvent)
{
    if (!qEnvironmentVariableIsSet("KV_SOUND_SERVER"))
        GTEST_SKIP() << "no sound server for this run";
    ASSERT_TRUE(ServerAnswers()) << "KV_SOUND_SERVER is set but no sound server answers";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("KV_XDISPLAY"));

    // The program folder: the console, its data folder and the tones.
    QTemporaryDir program;
    const QString console = program.path() + "/kelmarvoxen";
    ASSERT_TRUE(kvtest::copyProgramFolder(program.path()));
    const QString data = program.path() + "/data/";
    SetupDataFolder(data);
    const QString low = program.path() + "/low.wav";
    const QString high = program.path() + "/high.wav";
    const kvtest::WaveFormat stereo{Rate, 2, 16};
    ASSERT_TRUE(kvtest::writeTone(low, stereo, 440, 12000, 12000));
    ASSERT_TRUE(kvtest::writeTone(high, stereo, 1000, 12000, 12000));

    // Player 1 sounds for 4 seconds from 8 seconds after now, player 2 a second later.
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime start1 = now.addSecs(8);
    start1.setTime(QTime(start1.time().hour(), start1.time().minute(), start1.time().second()));
    if (start1.date() != now.addSecs(20).date())
        GTEST_SKIP() << "too close to midnight for a day-library event";
    const QDateTime end1 = start1.addSecs(4);
    const QDateTime start2 = start1.addSecs(1);
    const QDateTime end2 = start2.addSecs(4);
    {
        auto db = QSqlDatabase::addDatabase("QSQLITE", "e2e-schedule");
        db.setDatabaseName(data + "schedule.db");
        ASSERT_TRUE(db.open());
        auto exec = [&](const QString& sql, const QVariantList& values) {
            QSqlQuery query(db);
            query.prepare(sql);
            for (const QVariant& v : values)
                query.addBindValue(v);
            return query.exec();
        };
        const struct {
            const char* id;
            QDateTime start, end;
            QString file;
            int player;
        } events[] = {{"E1", start1, end1, low, 0}, {"E2", start2, end2, high, 1}};
        for (const auto& e : events) {
            ASSERT_TRUE(
                exec("INSERT INTO EventLib (EventID, EventName, StartTime, EndTime, "
                     "PlayMode, Volume) VALUES (?, ?, ?, ?, 0, 100)",
                     {e.id, e.id, e.start.toString("HH:mm:ss"), e.end.toString("HH:mm:ss")}));
            ASSERT_TRUE(exec("INSERT INTO FileLib (EventID, PlayDegree, AudioFile, PlayTimes) "
                             "VALUES (?, '0001', ?, 1)",
                             {e.id, e.file}));
            ASSERT_TRUE(exec("INSERT INTO Timerlib (ID, EventID, PlayerId, EventType) "
                             "VALUES ('DAY00', ?, ?, '00')",
                             {e.id, e.player}));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("e2e-schedule");

    // Both players start in timed mode, player 1 on the first card, player 2 on the second
    // (card 0 is the server's default output).
    kvtest::TempConfigHome config;
    QFile ini(config.appDir() + "ORVANTELISKA.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Common]\r\nLoginFlag=0\r\nMinimizeFlag=0\r\n"
              "[StartUp]\r\n播放器一=1\r\n播放器二=1\r\n"
              "[Device]\r\n播放器一=1\r\n播放器二=2\r\n");
    ini.close();

    // 16-bit mono recordings.
    kvtest::MonitorRecorder card1("card1", 1);
    kvtest::MonitorRecorder card2("card2", 1);
    ASSERT_TRUE(card1.started() && card2.started());

    // On the virtual display, unless the run asks for another platform: the sanitized
    // run (scripts/sanitize-sound) takes the offscreen one, as on xcb Qt's session-bus
    // thread (tray icon, accessibility) hands data to the main thread through Qt's own
    // locks, which the thread sanitizer does not see in a Qt built without it.
    kvtest::ChildProcess run;
    kvtest::ChildProcess::Setup setup;
    setup.setEnvironment = {"DISPLAY=" + qEnvironmentVariable("KV_XDISPLAY"),
                            "QT_QPA_PLATFORM=" + qEnvironmentVariable("KV_E2E_PLATFORM", "xcb")};
    setup.workingDirectory = QDir::homePath();
    ASSERT_TRUE(run.start(console, {}, setup));

    while (QDateTime::currentDateTime() < end2.addMSecs(2500)) {
        card1.drain(10);
        card2.drain(10);
        ASSERT_TRUE(run.running()) << "the console ended early";
    }
    const QByteArray sound1 = card1.stop();
    const QByteArray sound2 = card2.stop();
    // Asked to end, the console ends by itself and well.
    run.terminate();
    const bool ended = run.waitForFinished(15000);
    if (!ended) {
        run.kill();
        run.waitForFinished();
    }
    EXPECT_TRUE(ended) << "the console did not end on SIGTERM";
    EXPECT_TRUE(run.exitedNormally());
    EXPECT_EQ(run.exitCode(), 0);

    // Times from the start of each recording; the recorder's own start-up and a loaded
    // machine allow some slack around the seconds.
    const double slack = 0.35;
    struct Expect {
        const char* card;
        TSoundSpan span;
        double start, end, frequency;
        double recordedSeconds;
    };
    const Expect expects[] = {
        {"card1", Analyse(sound1), (start1.toMSecsSinceEpoch() - card1.startedAt()) / 1000.0,
         (end1.toMSecsSinceEpoch() - card1.startedAt()) / 1000.0, 440,
         sound1.size() / 2.0 / kvtest::MonitorRecorder::Rate},
        {"card2", Analyse(sound2), (start2.toMSecsSinceEpoch() - card2.startedAt()) / 1000.0,
         (end2.toMSecsSinceEpoch() - card2.startedAt()) / 1000.0, 1000,
         sound2.size() / 2.0 / kvtest::MonitorRecorder::Rate},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.card);
        ASSERT_GE(e.span.first, 0) << "no sound at all in " << e.recordedSeconds
                                   << " s recorded; the event was due at " << e.start << " s";
        EXPECT_GE(e.span.first, e.start - slack);
        EXPECT_LT(e.span.first, e.start + 1 + slack);
        EXPECT_GT(e.span.last, e.end - 1);
        EXPECT_LT(e.span.last, e.end + 1 + slack);
        // Only its own player's tone: a mix or the other tone moves the crossings.
        EXPECT_NEAR(e.span.frequency, e.frequency, e.frequency * 0.03);
        // A break within the sound is a broken bell. The sanitized run looks for races,
        // not for timing: there the sanitizer's own bookkeeping can hold the sound thread
        // up for longer than the card's queue lasts.
        if (qEnvironmentVariableIntValue("KV_TIMING_SLACK") == 0) {
            QStringList gaps;
            for (double at : e.span.gaps)
                gaps << QString::number(at, 'f', 2);
            EXPECT_TRUE(gaps.isEmpty())
                << "silence within the sound at " << gaps.join(", ").toStdString() << " s";
        }
    }
}
