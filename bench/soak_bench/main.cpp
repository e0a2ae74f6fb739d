// A week of the console's core without a window, at the speed of the machine. Both
// players run in timed mode on the day library with an event every minute (a short
// silent file), an all-call broadcast plays its list every hour, the clock crosses
// midnight seven times and each day the sound cards go away once for a moment. The
// clock seam and the silent back end's manual clock move together in 100 ms steps
// through every second in which something happens (the schedule clock ticks at every
// half second there, the channels refill every 400 ms, the position and level ticks
// run as their timers would) and jump over the quiet seconds between.
// Prints per day: event starts missed, doubled and late (read from the as-played log),
// the files started, cards lost and regained, the resident memory, the heap in use and
// the open files.
// Asserts nothing; CTest does not run it.
#include "AllCall.h"
#include "Clock.h"
#include "CommUtils.h"
#include "ConsoleApp.h"
#include "ConsoleCore.h"
#include "DataFolderSetup.h"
#include "Database.h"
#include "DmData.h"
#include "Numerals.h"
#include "PlayLog.h"
#include "ProgramLog.h"
#include "ScheduleClock.h"
#include "ScheduleKeys.h"
#include "SoundFiles.h"
#include "Transport.h"
#include "cbDSMixerChannel.h"
#include "sound/NullSoundOutput.h"
#include "sound/SoundSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>
#include <memory>

namespace
{

constexpr int DefaultDays = 7;
constexpr int MinutesPerDay = 24 * 60;
constexpr qint64 DayMs = 24 * 3600 * 1000LL;
constexpr int StepMs = 100;
constexpr int TickPhaseMs = TScheduleClock::TickOffsetMs; // ticks fall just after x.0 and x.5 s
constexpr int EventEndSecond = 30; // every event runs from hh:mm:00 to hh:mm:30
constexpr int BroadcastSecond = 20; // the all-call broadcast starts at hh:00:20
constexpr int BellMs = 3000;
// Every minute is stepped through from its start for at least this long (a day's first
// event may be moved two seconds on when the schedule is loaded), then until no file plays.
constexpr int StartWindowMs = 3500;
constexpr int CallMs = 2000;
const QDate FirstDay(2026, 3, 2);

[[noreturn]] void Fail(const QString& what)
{
    std::fprintf(stderr, "soak_bench: %s\n", qPrintable(what));
    std::exit(1);
}

// A number from /proc/self/status (kB), or -1.
long StatusKb(const char* field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Bytes of the heap in use (glibc), which grows with a leak whatever the allocator keeps.
long HeapInUseKb()
{
    return long(mallinfo2().uordblks / 1024);
}

int OpenFiles()
{
    return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// The event of a minute of the day: its id, also its name, is the minute plus one.
QString EventId(int minute)
{
    return EventIdText(minute + 1);
}

// One event per minute of the day for both players, in the day library.
void FillSchedule(const QString& dataDir, const QString& bell)
{
    const TDatabase db = TDatabase::open(dataDir, ScheduleDatabase);
    TTransaction transaction(db);
    QSqlQuery event(db.connection()), file(db.connection()), entry(db.connection());
    event.prepare("INSERT INTO EventLib (EventID, EventName, StartTime, EndTime, Comment, "
                  "PlayMode, Volume) VALUES (?, ?, ?, ?, '', 0, 100)");
    file.prepare("INSERT INTO FileLib (EventID, PlayDegree, AudioFile, PlayTimes) "
                 "VALUES (?, ?, ?, 1)");
    entry.prepare("INSERT INTO Timerlib (ID, EventID, PlayerId, EventType, EventName) "
                  "VALUES (?, ?, ?, ?, ?)");
    auto exec = [](QSqlQuery& q) {
        if (!q.exec())
            Fail(q.lastError().text());
    };
    for (int m = 0; m < MinutesPerDay; ++m) {
        const QString id = EventId(m);
        const QTime start = QTime(0, 0).addSecs(m * 60);
        event.addBindValue(id);
        event.addBindValue(id);
        event.addBindValue(start.toString("HH:mm:ss"));
        event.addBindValue(start.addSecs(EventEndSecond).toString("HH:mm:ss"));
        exec(event);
        file.addBindValue(id);
        file.addBindValue(PlayDegreeText(1));
        file.addBindValue(bell);
        exec(file);
        for (int p = 0; p < PlayerCount; ++p) {
            entry.addBindValue(LibraryKey(TemplateDay));
            entry.addBindValue(id);
            entry.addBindValue(p);
            entry.addBindValue(TemplateTypeCode(TemplateDay));
            entry.addBindValue(id);
            exec(entry);
        }
    }
    transaction.commit();
}

// What the as-played log says about one day.
struct TDayCount {
    // "player event" → the seconds after its scheduled start at which each start was logged
    QHash<QString, QList<int>> EventStarts;
    int BellFiles = 0;
    int CallFiles = 0;
    int CardsLost = 0;
    int CardsRegained = 0;
    int Refused = 0;
    int Warnings = 0;
};

QString StartKey(const QString& player, const QString& eventId)
{
    return player + ' ' + eventId;
}

// Reads the as-played log and the program's log from where the last read ended and
// counts their lines by day.
class TLogReader
{
public:
    void Read(QHash<QDate, TDayCount>& days)
    {
        ReadFile(PlayLog::FileName(), m_offset, days);
        ReadFile(ProgramLog::FileName(), m_programOffset, days);
    }

private:
    static void ReadFile(const QString& name, qint64& offset, QHash<QDate, TDayCount>& days)
    {
        QFile file(name);
        if (!file.exists())
            return; // nothing went wrong yet
        if (!file.open(QIODevice::ReadOnly))
            Fail("cannot read " + file.fileName());
        file.seek(offset);
        const QByteArray text = file.readAll();
        const qsizetype end = text.lastIndexOf('\n') + 1; // whole lines only
        offset += end;
        for (const QString& line : QString::fromUtf8(text.left(end)).split('\n', Qt::SkipEmptyParts)) {
            TDayCount& day = days[QDate::fromString(line.left(10), "yyyy-MM-dd")];
            const QString what = line.mid(25);
            const QStringList words = what.split(' ');
            if (what.startsWith("事件开始 ")) {
                // 事件开始 <player> 「<event>」 <start>-<end>; the event's name is its id,
                // the minute of the day plus one.
                const QString id = words.value(2).mid(1, 8);
                const QTime logged = QTime::fromString(line.mid(11, 8), "HH:mm:ss");
                const QTime due = QTime(0, 0).addSecs((id.toInt() - 1) * 60);
                day.EventStarts[StartKey(words.value(1), id)].append(due.secsTo(logged));
            } else if (what.startsWith("文件开始 ")) {
                ++(what.contains("/bell.wav") ? day.BellFiles : day.CallFiles);
            } else if (what.startsWith("文件拒绝 ")) {
                ++day.Refused;
            } else if (what.startsWith("warning ") || what.startsWith("error ")) {
                ++day.Warnings;
            } else if (what.startsWith("声卡丢失 ")) {
                ++day.CardsLost;
            } else if (what.startsWith("声卡恢复 ")) {
                ++day.CardsRegained;
            }
        }
    }

    qint64 m_offset = 0;
    qint64 m_programOffset = 0;
};

// The core and the two clocks, moved together.
class TSoak
{
public:
    TSoak(std::shared_ptr<TNullSoundOutput> sound, TConsoleCore& core, qint64 startMs)
        : m_sound(std::move(sound)), m_core(core), m_ms(startMs)
    {
    }

    // Milliseconds since midnight before the first day.
    qint64 Now() const { return m_ms; }
    QDateTime Moment(qint64 ms) const
    {
        return QDateTime(FirstDay.addDays(ms / DayMs - (ms < 0 ? 1 : 0)), QTime(0, 0))
            .addMSecs(((ms % DayMs) + DayMs) % DayMs);
    }
    // Over quiet seconds: nothing plays and no card moves.
    void JumpTo(qint64 ms)
    {
        if (ms > m_ms)
            m_ms = ms;
    }
    // One step of the timers at the current moment, then the cards play a step on.
    void Step()
    {
        Clock::setFixed(Moment(m_ms));
        const qint64 k = (m_ms - TickPhaseMs) / StepMs;
        if (k % 5 == 0)
            m_core.Clock().Tick();
        if (k % 4 == 0)
            for (int p = 0; p < PlayerCount; ++p)
                m_core.Channel(p)->Tick();
        if (k % 2 == 0)
            m_core.Transport().PositionTick();
        m_core.Transport().LevelTick();
        m_sound->Advance(StepMs * SoundOutputRate / 1000);
        m_ms += StepMs;
        ++m_steps;
    }
    bool AnyPlaying() const
    {
        for (int p = 0; p < PlayerCount; ++p)
            if (m_core.Channel(p)->State() == TChannelState::Playing)
                return true;
        return false;
    }
    qint64 Steps() const { return m_steps; }

private:
    std::shared_ptr<TNullSoundOutput> m_sound;
    TConsoleCore& m_core;
    qint64 m_ms;
    qint64 m_steps = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8() + "/config");
    qputenv("XDG_STATE_HOME", home.path().toUtf8() + "/state");
    QCoreApplication app(argc, argv);
    // The number of days, 7 unless given.
    const int Days = argc > 1 ? qMax(1, QString(argv[1]).toInt()) : DefaultDays;
    QElapsedTimer wall;
    wall.start();

    QTemporaryDir programDir;
    SetProgramDir(programDir.path());
    SetupDataFolder(DataDir());
    ProgramLog::InstallMessageHandler();
    PlayLog::SetMaxBytes(qint64(1) << 40); // the week in one file, read as it grows
    ProgramLog::SetMaxBytes(qint64(1) << 40);
    const kvtest::WaveFormat format{8000, 1, 8};
    const auto silence = [](quint32, int) { return 0; };
    const QString bell = programDir.path() + "/bell.wav";
    const QString callA = programDir.path() + "/call_a.wav";
    const QString callB = programDir.path() + "/call_b.wav";
    if (!kvtest::writeWave(bell, format, BellMs, silence) ||
        !kvtest::writeWave(callA, format, CallMs, silence) ||
        !kvtest::writeWave(callB, format, CallMs, silence))
        Fail("cannot write the sound files");
    FillSchedule(DataDir(), bell);

    auto sound = std::make_shared<TNullSoundOutput>(QStringList{"Card0", "Card1", "Card2"},
                                                    TNullSoundOutput::Manual);
    SetSoundOutput(sound);
    const qint64 startMs = -2000; // the day before, two seconds to midnight
    Clock::setFixed(QDateTime(FirstDay.addDays(-1), QTime(23, 59, 58)));
    TConsoleApp console;
    for (int p = 0; p < PlayerCount; ++p) {
        console.Settings.Players[p].StartUp = true;
        console.Settings.Players[p].Device = uint8_t(p + 1);
    }
    int exitCode = 0;
    {
        console.Data = std::make_unique<TDM>();
        TConsoleCore core(console);
        TSoak soak(sound, core, startMs);
        for (int p = 0; p < PlayerCount; ++p)
            core.Clock().EnterTimedMode(p);
        TPlayList& calls = core.List(AllCallList);
        calls.Add(callA, CallMs / 1000, TEntryMode::Normal);
        calls.Add(callB, CallMs / 1000, TEntryMode::Breakpoint);

        std::printf("soak: %d day(s), an event a minute on each of %d players (%d s file), an "
                    "all-call broadcast of %lld files every hour, a card loss a day\n",
                    Days, PlayerCount, BellMs / 1000, qlonglong(calls.Count()));
        std::printf("day  date        starts  missed  doubled  late  bell-files  call-files  "
                    "cards-lost/regained  warnings  RSS-kB  heap-kB  open-files\n");
        std::fflush(stdout);

        TLogReader log;
        QHash<QDate, TDayCount> days;
        int totalMissed = 0, totalDoubled = 0, totalLate = 0, latestStart = 0;
        int broadcastsUnfinished = 0;
        long firstDayRss = 0, lastRss = 0, firstDayHeap = 0, lastHeap = 0;
        for (int d = 0; d < Days; ++d) {
            const int lossMinute = (197 + 101 * d) % MinutesPerDay;
            for (int m = 0; m < MinutesPerDay; ++m) {
                const qint64 base = d * DayMs + m * 60000LL;
                // The half second before the minute, then its first seconds until every
                // file has ended.
                soak.JumpTo(base - 500 + TickPhaseMs);
                soak.Step();
                soak.JumpTo(base + TickPhaseMs);
                while (soak.Now() < base + StartWindowMs ||
                       (soak.AnyPlaying() && soak.Now() < base + BroadcastSecond * 1000)) {
                    if (m == lossMinute && soak.Now() == base + 1000 + TickPhaseMs)
                        sound->LoseCards();
                    soak.Step();
                }
                if (m % 60 == 0) {
                    soak.JumpTo(base + BroadcastSecond * 1000 + TickPhaseMs);
                    Clock::setFixed(soak.Moment(soak.Now()));
                    core.AllCall().SelectAll(true);
                    calls.Select(0);
                    core.AllCall().Play();
                    while (core.BroadcastActive() && soak.Now() < base + EventEndSecond * 1000 - 500)
                        soak.Step();
                    if (core.BroadcastActive()) {
                        ++broadcastsUnfinished;
                        core.AllCall().Stop();
                    }
                }
                // The event's end.
                soak.JumpTo(base + EventEndSecond * 1000 + TickPhaseMs);
                soak.Step();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCoreApplication::processEvents();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const long rss = StatusKb("VmRSS");
            const int files = OpenFiles();
            const long heap = HeapInUseKb();
            if (d == 0)
                firstDayHeap = heap;
            lastHeap = heap;
            if (d == 0)
                firstDayRss = rss;
            lastRss = rss;

            log.Read(days);
            const QDate date = FirstDay.addDays(d);
            const TDayCount& day = days[date];
            int starts = 0, missed = 0, doubled = 0, late = 0, latest = 0, reported = 0;
            for (int p = 0; p < PlayerCount; ++p)
                for (int m = 0; m < MinutesPerDay; ++m) {
                    const QList<int> at = day.EventStarts.value(StartKey(PlayerName(p), EventId(m)));
                    starts += int(at.size());
                    missed += at.isEmpty();
                    doubled += qMax(0, int(at.size()) - 1);
                    for (int seconds : at) {
                        late += seconds > 0;
                        latest = qMax(latest, seconds);
                    }
                    if ((at.size() != 1 || at.value(0) != 0) && reported++ < 5) {
                        QStringList seconds;
                        for (int late : at)
                            seconds << QString::number(late);
                        std::fprintf(stderr, "day %d, player %d, event of %s: started %lld times, "
                                     "seconds late: %s\n", d + 1, p + 1,
                                     qPrintable(QTime(0, 0).addSecs(m * 60).toString("HH:mm")),
                                     qlonglong(at.size()), qPrintable(seconds.join(',')));
                    }
                }
            int logged = 0;
            for (const QList<int>& at : day.EventStarts)
                logged += int(at.size());
            doubled += logged - starts; // starts of events that are not the day's
            totalLate += late;
            latestStart = qMax(latestStart, latest);
            totalMissed += missed;
            totalDoubled += doubled;
            std::printf("%3d  %s  %6d  %6d  %7d  %4d  %10d  %10d  %9d/%-9d  %8d  %6ld  %7ld  %10d\n",
                        d + 1, qPrintable(date.toString("yyyy-MM-dd")), logged, missed, doubled, late,
                        day.BellFiles, day.CallFiles, day.CardsLost, day.CardsRegained,
                        day.Warnings, rss, heap, files);
            std::fflush(stdout);
            days.remove(date); // the bench keeps nothing of a day that is done
        }
        std::printf("missed events: %d (goal 0)\n", totalMissed);
        std::printf("doubled events: %d (goal 0)\n", totalDoubled);
        std::printf("late starts: %d, the latest %d s after its second\n", totalLate,
                    latestStart);
        std::printf("broadcasts stopped unfinished: %d\n", broadcastsUnfinished);
        std::printf("resident memory: %ld kB after day 1, %ld kB after day %d, growth %+ld kB "
                    "(goal: none); peak %ld kB\n",
                    firstDayRss, lastRss, Days, lastRss - firstDayRss, StatusKb("VmHWM"));
        std::printf("heap in use: %ld kB after day 1, %ld kB after day %d, growth %+ld kB\n",
                    firstDayHeap, lastHeap, Days, lastHeap - firstDayHeap);
        std::printf("steps of 100 ms: %lld; run time %.1f s\n", soak.Steps(),
                    wall.elapsed() / 1000.0);
        if (totalMissed || totalDoubled)
            exitCode = 2;
        core.Stop();
    }
    Clock::setSource({});
    SetSoundOutput(nullptr);
    SetProgramDir(QString());
    return exitCode;
}
