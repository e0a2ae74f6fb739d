// Timed events heard on a real sound server across a change of the time zone's clock.
// The zone is made for the test with zic, its change a few seconds after the test
// starts, and given to this process as the system's zone (TZ and TZDIR): the console
// core in this process plays player 1's events on card1 by the real clock while the
// sink's monitor is recorded.
#include "ChildProcess.h"
#include "Clock.h"
#include "ConsoleCore.h"
#include "MonitorRecorder.h"
#include "PlayLog.h"
#include "ScheduleClock.h"
#include "ScheduleLoading.h"
#include "SoundFiles.h"
#include "SoundServerFixture.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace
{

constexpr int Rate = kvtest::MonitorRecorder::Rate;
constexpr qint64 Window = 100; // ms

QDateTime Utc(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// What a mono recording carries, 100 ms at a time: 'a' 440 Hz, 'b' 660 Hz, 'c' 880 Hz,
// '-' silence, '?' anything else (a window where a tone starts or stops).
QString Timeline(const QByteArray& recording)
{
    const auto* samples = reinterpret_cast<const qint16*>(recording.constData());
    const qsizetype count = recording.size() / 2;
    const qsizetype window = Rate / 10;
    QString line;
    for (qsizetype start = 0; start + window <= count; start += window) {
        int peak = 0, crossings = 0, quietest = 1 << 16;
        for (qsizetype b = start; b < start + window; b += window / 10) {
            int blockPeak = 0;
            for (qsizetype i = b; i < b + window / 10; ++i)
                blockPeak = std::max(blockPeak, std::abs(int(samples[i])));
            quietest = std::min(quietest, blockPeak);
            peak = std::max(peak, blockPeak);
        }
        for (qsizetype i = start + 1; i < start + window; ++i)
            if ((samples[i - 1] < 0) != (samples[i] < 0))
                ++crossings;
        const double f = crossings * 10 / 2.0;
        if (peak < 300)
            line += '-';
        else if (quietest < 4000)
            line += '?';
        else if (std::abs(f - 440) < 20)
            line += 'a';
        else if (std::abs(f - 660) < 20)
            line += 'b';
        else if (std::abs(f - 880) < 20)
            line += 'c';
        else
            line += '?';
    }
    return line;
}

// An event of the day in the zone's wall time.
struct TPlan {
    QString name;
    QTime start, end; // wall times
    QString file;
    // Where it must be heard, as instants (ms since the epoch); heardFrom < 0: nowhere.
    qint64 heardFrom, heardTo;
    char tone;
};

class ClockChangeSound : public SoundServerFixture
{
protected:
    void SetUp() override
    {
        SoundServerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        PlayLog::SetFolder(logDir.path());
        const std::pair<const char*, int> pitches[] = {{"a", 440}, {"b", 660}, {"c", 880}};
        for (const auto& [name, f] : pitches) {
            tones[name] = programDir.path() + "/" + name + ".wav";
            ASSERT_TRUE(kvtest::writeTone(tones[name], {}, f, 16384, 10000));
        }
    }
    void TearDown() override
    {
        core.reset();
        zoneName.reset();
        zoneDir.reset();
        tzset();
        PlayLog::SetFolder(QString());
        SoundServerFixture::TearDown();
    }

    // Makes the zone "Kv/Test" with zic: `before` seconds east of UTC until the instant
    // `change`, `after` from then on; this process takes it as its zone.
    void useZone(int before, int after, qint64 change)
    {
        const auto offset = [](int seconds) {
            return QString::asprintf("%s%d:%02d:%02d", seconds < 0 ? "-" : "",
                                     std::abs(seconds) / 3600, std::abs(seconds) / 60 % 60,
                                     std::abs(seconds) % 60);
        };
        static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const QDateTime at = Utc(change);
        const QString until = QString("%1 %2 %3 %4u")
                                  .arg(at.date().year())
                                  .arg(months[at.date().month() - 1])
                                  .arg(at.date().day())
                                  .arg(at.time().toString("HH:mm:ss"));
        const QString source = zoneFiles.path() + "/test.zi";
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString("Zone\tKv/Test\t%1\t-\tKVA\t%2\n\t\t\t%3\t-\tKVB\n")
                       .arg(offset(before), until, offset(after))
                       .toUtf8());
        file.close();
        ASSERT_EQ(kvtest::runProgram("zic", {"-d", zoneFiles.path() + "/zoneinfo", source}), 0);
        zoneDir = std::make_unique<kvtest::EnvOverride>("TZDIR",
                                                        (zoneFiles.path() + "/zoneinfo").toUtf8());
        zoneName = std::make_unique<kvtest::EnvOverride>("TZ", "Kv/Test");
        tzset();
        // The console's clock takes the zone from the C library: the offsets either side
        // of the change are the zone's, and so are Qt's local times.
        ASSERT_EQ(Clock::at(change - 1000).offsetFromUtc(), before);
        ASSERT_EQ(Clock::at(change).offsetFromUtc(), after);
        ASSERT_EQ(QDateTime::fromMSecsSinceEpoch(change - 1000).time(),
                  Wall(change - 1000, before));
        ASSERT_EQ(QDateTime::fromMSecsSinceEpoch(change).time(), Wall(change, after));
    }

    // Player 1 on card1 in timed mode with the plan's events; the clock runs until `until`
    // while card1 is recorded; then each event must have been heard where planned, and
    // nowhere else, and its start logged once or not at all.
    void play(const QList<TPlan>& plan, qint64 until)
    {
        core = std::make_unique<TConsoleCore>(*app);
        TScheduledDay day;
        QList<TScheduledEvent>& events = day.Events;
        for (const TPlan& p : plan) {
            TScheduledEvent e;
            e.StartTime = p.start;
            e.EndTime = p.end;
            e.EventID = p.name;
            e.EventName = p.name;
            e.Files = {{p.file, 1}};
            events.append(e);
        }
        std::sort(events.begin(), events.end(),
                  [](const auto& a, const auto& b) { return a.StartTime < b.StartTime; });
        kvtest::MonitorRecorder card1("card1", 1);
        ASSERT_TRUE(card1.recording());
        core->Clock().EnterTimedMode(0, &day);
        core->Start();
        while (QDateTime::currentMSecsSinceEpoch() < until) {
            card1.drain(0);
            QTest::qWait(20);
        }
        core->Stop();
        const QString heard = Timeline(card1.stop());
        const qint64 recordedFrom = card1.startedAt();
        SCOPED_TRACE(qPrintable("heard " + heard));

        const QString log = readLog();
        SCOPED_TRACE(qPrintable(log));
        // The recorder's start, a loaded machine and the windows' width allow some slack.
        const qint64 slack = 350 + 100 * qEnvironmentVariableIntValue("KV_TIMING_SLACK");
        for (const TPlan& p : plan) {
            SCOPED_TRACE(qPrintable(p.name));
            const qsizetype first = heard.indexOf(QChar(p.tone));
            const qsizetype last = heard.lastIndexOf(QChar(p.tone));
            const qsizetype starts =
                log.count(QRegularExpression("事件开始 [^ ]+ 「" + p.name + "」"));
            if (p.heardFrom < 0) {
                EXPECT_LT(first, 0) << "heard at " << first;
                EXPECT_EQ(starts, 0);
                continue;
            }
            ASSERT_GE(first, 0) << "never heard";
            EXPECT_NEAR(double(recordedFrom + first * Window), double(p.heardFrom), slack);
            EXPECT_NEAR(double(recordedFrom + (last + 1) * Window), double(p.heardTo), slack);
            // Once, whole: nothing else between.
            EXPECT_EQ(heard.mid(first, last - first + 1).count(QChar(p.tone)), last - first + 1);
            EXPECT_EQ(starts, 1);
        }
    }

    QString readLog()
    {
        QFile file(PlayLog::FileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The wall time at an instant under an offset.
    static QTime Wall(qint64 ms, int offset) { return Utc(ms + offset * 1000LL).time(); }

    // A whole second at least `ahead` ms from now, or none when the wall times of the test
    // would not all lie on one day.
    static qint64 ChangeIn(qint64 ahead)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 change = (now + ahead) / 1000 * 1000 + 1000;
        const QDateTime utc = Utc(change);
        if (utc.time() < QTime(0, 2) || utc.time() > QTime(22, 50))
            return -1;
        return change;
    }

    QTemporaryDir logDir, zoneFiles;
    std::map<std::string, QString> tones;
    std::unique_ptr<kvtest::EnvOverride> zoneDir, zoneName;
    std::unique_ptr<TConsoleCore> core;
};

} // namespace

// The clock goes forward by an hour: an event before the change, one in the hour it
// skips (heard at the change, for its own length) and one after it.
TEST_F(ClockChangeSound, ForwardAnHourTheSkippedEventRingsAtTheChange)
{
    const qint64 c = ChangeIn(6000);
    if (c < 0)
        GTEST_SKIP() << "too close to midnight";
    useZone(0, 3600, c);
    play({{"before", Wall(c - 4000, 0), Wall(c - 2000, 0), tones["a"], c - 4000, c - 2000, 'a'},
          {"skipped", Wall(c + 1800 * 1000, 0), Wall(c + 1802 * 1000, 0), tones["b"], c, c + 2000,
           'b'},
          {"after", Wall(c + 4000, 3600), Wall(c + 6000, 3600), tones["c"], c + 4000, c + 6000,
           'c'}},
         c + 7000);
    EXPECT_EQ(readLog().count("事件顺延"), 1);
    EXPECT_TRUE(readLog().contains("「skipped」 原定" + TimeText(Wall(c + 1800 * 1000, 0)) +
                                   "开始，时钟拨快跳过了这一时刻，改在" + TimeText(Wall(c, 3600)) +
                                   "开始"));
}

// The clock goes back by ten seconds: an event before the change, and one in the seconds
// that come twice, heard the first time only.
TEST_F(ClockChangeSound, BackTheRepeatedSecondsRingOnlyTheFirstTime)
{
    const qint64 c = ChangeIn(17000);
    if (c < 0)
        GTEST_SKIP() << "too close to midnight";
    useZone(10, 0, c);
    // Wall times: before the change an instant shows 10 s later than UTC.
    play({{"before", Wall(c - 14000, 10), Wall(c - 12000, 10), tones["a"], c - 14000, c - 12000,
           'a'},
          {"repeated", Wall(c + 3000, 0), Wall(c + 5000, 0), tones["b"], c - 7000, c - 5000, 'b'}},
         c + 6500);
}
