// Timed and manual playback, measured; prints numbers and asserts nothing.
//  1. Event start error at the sound cards: the console runs as its own program with
//     player 1 in timed mode on card1 and player 2 on card2, each with twelve events of a
//     tone three seconds apart, both players starting at the same seconds; each card's
//     monitor is recorded and each tone's first sample is compared with the second the
//     event starts in.
//  2. The console's CPU while both players play MP3 files for a minute (timed events on
//     card1 and card2), once its start-up work is done.
//  3. Adding a folder of 1,000 audio files to a manual list (the folder scan and the
//     length measured for each file), per file, next to running ffprobe on each file.
//  4. A drop of 10,000 files into a watched folder, its copy-data frames reaching the
//     window all at once (the folder watcher paces them; this is the worst it could do),
//     with player 1's clock ticking: when the list holds them, when its file holds them
//     and when every length is known; then the list of 10,000 loaded at the next start
//     from a file without lengths. Each time the main thread's longest wait (a timer
//     every 100 ms, where the schedule clock's ticks would wait) and the clock's late-tick
//     lines.
// Needs the sound server of the test services (null sinks card1 and card2) and ffmpeg:
//   bash -c 'source scripts/test-services.sh; kv_start_services; build/bench/playback_bench;
//            kv_stop_services'
// With the argument "start", only measurement 1; with "cpu", only measurement 2; with
// "lists" [COUNT], only measurement 4.
// A null sink's monitor receives a block when the sink renders it, one block (the sink's
// configured latency) before the sink's clock plays it: the start error is printed as
// seen at the monitor and as played.
#include "CommUtils.h"
#include "ConsoleApp.h"
#include "ConsoleCore.h"
#include "DataFolderSetup.h"
#include "DmData.h"
#include "Folders.h"
#include "LocalMessaging.h"
#include "MainUnit.h"
#include "MediaScan.h"
#include "PlaylistFile.h"
#include "Playlists.h"
#include "ScheduleClock.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int Rate = 44100;
constexpr int Events = 12;
constexpr int EventSpacing = 3; // seconds
constexpr int CpuSeconds = 60;

double WallMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

bool Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool MakeTone(const QString& path, int frequency, int seconds)
{
    return Run(
        "ffmpeg",
        {"-y", "-f", "lavfi", "-i",
         QString("sine=frequency=%1:sample_rate=44100:duration=%2").arg(frequency).arg(seconds),
         "-ac", "2", path});
}

// A sink's monitor recorded in the background, 16-bit mono. The wall-clock time of the
// first sample is reckoned back from each read: data arrives late, never early, so the
// earliest reckoning is the closest. A sink's samples follow its own clock, not the wall
// clock (a null sink's runs about 240 ppm fast, some 10 ms over a 40-s recording), so the
// time of a sample is reckoned from the reads of the seconds around it only.
class TSinkRecorder
{
public:
    explicit TSinkRecorder(const char* source)
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, Rate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = Rate / 200 * 2; // 5 ms
        int error = 0;
        m_pa = pa_simple_new(nullptr, "playback_bench", PA_STREAM_RECORD, source, "monitor", &spec,
                             nullptr, &attr, &error);
        if (!m_pa)
            std::fprintf(stderr, "cannot record %s: %s\n", source, pa_strerror(error));
        else
            m_thread = std::thread([this] { run(); });
    }
    ~TSinkRecorder()
    {
        stop();
        if (m_pa)
            pa_simple_free(m_pa);
    }
    bool ok() const { return m_pa != nullptr; }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // After stop(): the wall-clock time of the first sample as reckoned over the whole
    // recording, and as reckoned from the reads within a second of sample `index`.
    double startMs() const { return m_start; }
    double startMsNear(size_t index) const
    {
        double start = 0;
        for (const auto& [count, reckoned] : m_reads)
            if (count + Rate > index && count < index + Rate)
                start = start == 0 ? reckoned : std::min(start, reckoned);
        return start == 0 ? m_start : start;
    }
    const std::vector<int16_t>& samples() const { return m_samples; }

private:
    void run()
    {
        int16_t chunk[Rate / 200];
        while (!m_stop) {
            int error = 0;
            if (pa_simple_read(m_pa, chunk, sizeof chunk, &error) < 0)
                break;
            const double now = WallMs();
            m_samples.insert(m_samples.end(), std::begin(chunk), std::end(chunk));
            const double start = now - double(m_samples.size()) * 1000.0 / Rate;
            m_start = m_start == 0 ? start : std::min(m_start, start);
            m_reads.emplace_back(m_samples.size(), start);
        }
    }

    pa_simple* m_pa = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::vector<int16_t> m_samples;
    double m_start = 0;
    std::vector<std::pair<size_t, double>> m_reads; // samples so far, start reckoned then
};

// Nanoseconds a task has run so far (the scheduler's own account, finer than clock
// ticks); -1 when it cannot be read.
long long RunNs(const QString& task)
{
    QFile schedstat("/proc/" + task + "/schedstat");
    if (!schedstat.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const long long ns = schedstat.readAll().split(' ').value(0).toLongLong(&ok);
    return ok ? ns : -1;
}

// What a thread has used so far: time run and the times it went to sleep (its wake-ups).
struct TThreadUse {
    long long Ns = 0;
    long long Sleeps = 0;
};

// The times a task went to sleep of its own accord so far; 0 when it cannot be read.
long long VoluntarySwitches(const QString& task)
{
    QFile status("/proc/" + task + "/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return 0;
}

// What each of a process's threads has used so far, summed by thread name.
std::map<QString, TThreadUse> ThreadUse(qint64 pid)
{
    std::map<QString, TThreadUse> use;
    const QString tasks = QString("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + "/" + tid + "/comm");
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QString task = QString("%1/task/%2").arg(pid).arg(tid);
        const long long used = RunNs(task);
        if (used < 0)
            continue;
        TThreadUse& thread = use[QString::fromUtf8(comm.readAll().trimmed())];
        thread.Ns += used;
        thread.Sleeps += VoluntarySwitches(task);
    }
    return use;
}

// The configured latency of a sink as the sound server reports it; -1 when unknown.
double SinkConfiguredLatencyMs(const QString& sink)
{
    QProcess pactl;
    pactl.start("pactl", {"list", "sinks"});
    if (!pactl.waitForFinished(5000))
        return -1;
    bool ours = false;
    for (const QByteArray& raw : pactl.readAllStandardOutput().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("Name:"))
            ours = line.mid(5).trimmed() == sink.toUtf8();
        const int configured = line.indexOf("configured ");
        if (ours && line.startsWith("Latency:") && configured > 0)
            return line.mid(configured + 11).split(' ').value(0).toDouble() / 1000.0;
    }
    return -1;
}

void WaitUntil(const QDateTime& moment)
{
    const qint64 ms = QDateTime::currentDateTime().msecsTo(moment);
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

void PrintStats(const char* what, std::vector<double> values)
{
    if (values.empty()) {
        std::printf("%s: no values\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    double maxAbs = 0;
    for (double v : values)
        maxAbs = std::max(maxAbs, std::abs(v));
    std::printf("%s over %zu events: median %.1f ms, largest %.1f ms (min %.1f, max %.1f)\n", what,
                n, median, maxAbs, values.front(), values.back());
}

// Measurements 1 and 2: the console as its own program, timed events on both cards.
void TimedPlayback(const QString& work, bool withStart, bool withCpu)
{
    const QString program = work + "/program";
    QDir().mkpath(program);
    // The console with the shared libraries it finds beside itself.
    bool copied = QFile::copy(KV_BIN_DIR "/kelmarvoxen", program + "/kelmarvoxen");
    for (const QString& library : QDir(KV_BIN_DIR).entryList({"*.so"}, QDir::Files))
        copied = QFile::copy(KV_BIN_DIR "/" + library, program + "/" + library) && copied;
    if (!copied) {
        std::printf("cannot copy the console\n");
        return;
    }
    SetupDataFolder(program + "/data/");
    const QString tone = work + "/tone.wav";
    const QString music[2] = {work + "/music1.mp3", work + "/music2.mp3"};
    if (!MakeTone(tone, 1000, 1) || !MakeTone(music[0], 440, CpuSeconds + 15) ||
        !MakeTone(music[1], 660, CpuSeconds + 15)) {
        std::printf("ffmpeg could not make the audio files\n");
        return;
    }

    QDateTime first = QDateTime::currentDateTime().addSecs(8);
    first.setTime(QTime(first.time().hour(), first.time().minute(), first.time().second()));
    const int events = withStart ? Events : 0;
    // The music starts after the console's start-up work (its start pages are handed back
    // half a minute after the window shows): the CPU is the console's while it plays on.
    const QDateTime cpuStart = first.addSecs(std::max(events * EventSpacing + 2, 28));
    const QDateTime cpuEnd = cpuStart.addSecs(CpuSeconds + 6);
    if (cpuEnd.date() != first.date()) {
        std::printf("too close to midnight for day-library events; run again later\n");
        return;
    }
    {
        auto db = QSqlDatabase::addDatabase("QSQLITE", "bench-schedule");
        db.setDatabaseName(program + "/data/schedule.db");
        db.open();
        auto add = [&](const QString& id, const QDateTime& start, const QDateTime& end,
                       const QString& file, int player) {
            QSqlQuery q(db);
            q.prepare("INSERT INTO EventLib (EventID, EventName, StartTime, EndTime, PlayMode, "
                      "Volume) VALUES (?, ?, ?, ?, 0, 100)");
            q.addBindValue(id);
            q.addBindValue(id);
            q.addBindValue(start.toString("HH:mm:ss"));
            q.addBindValue(end.toString("HH:mm:ss"));
            q.exec();
            q.prepare("INSERT INTO FileLib (EventID, PlayDegree, AudioFile, PlayTimes) "
                      "VALUES (?, '0001', ?, 1)");
            q.addBindValue(id);
            q.addBindValue(file);
            q.exec();
            q.prepare("INSERT INTO Timerlib (ID, EventID, PlayerId, EventType) "
                      "VALUES ('DAY00', ?, ?, '00')");
            q.addBindValue(id);
            q.addBindValue(player);
            q.exec();
        };
        for (int k = 0; k < events; ++k) {
            const QDateTime start = first.addSecs(k * EventSpacing);
            for (int player = 0; player < 2; ++player)
                add(QString("T%1P%2").arg(k).arg(player), start, start.addSecs(2), tone, player);
        }
        add("M1", cpuStart, cpuEnd, music[0], 0);
        add("M2", cpuStart, cpuEnd, music[1], 1);
        db.close();
    }
    QSqlDatabase::removeDatabase("bench-schedule");

    const QString config = work + "/config";
    QDir().mkpath(config + "/Kelmarvoxen");
    QFile ini(config + "/Kelmarvoxen/ORVANTELISKA.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write("[Common]\r\nLoginFlag=0\r\nMinimizeFlag=0\r\n"
              "[StartUp]\r\n播放器一=1\r\n播放器二=1\r\n"
              "[Device]\r\n播放器一=1\r\n播放器二=2\r\n");
    ini.close();

    TSinkRecorder card1("card1.monitor");
    TSinkRecorder card2("card2.monitor");
    if (!card1.ok() || !card2.ok())
        return;
    QProcess console;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    if (!env.contains("QT_QPA_PLATFORM"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    console.setProcessEnvironment(env);
    console.setProcessChannelMode(QProcess::ForwardedChannels);
    console.start(program + "/kelmarvoxen", {});
    if (!console.waitForStarted()) {
        std::printf("the console did not start\n");
        return;
    }

    // A null sink hands a block to its monitor when it renders it, one block (its
    // configured latency) before its clock plays it: the sink's latency, read while each
    // tone sounds, turns the time seen at the monitor into the time played.
    if (withStart) {
        std::vector<double> renderAheadMs[2];
        for (int k = 0; k < Events; ++k) {
            WaitUntil(first.addSecs(k * EventSpacing + 1));
            renderAheadMs[0].push_back(SinkConfiguredLatencyMs("card1"));
            renderAheadMs[1].push_back(SinkConfiguredLatencyMs("card2"));
        }
        WaitUntil(first.addSecs((Events - 1) * EventSpacing + 2));
        card1.stop();
        card2.stop();
        std::printf(
            "1. Event start at the sinks (their monitors), both players at the same seconds\n");
        const TSinkRecorder* cards[2] = {&card1, &card2};
        for (int player = 0; player < 2; ++player) {
            const TSinkRecorder& card = *cards[player];
            const auto& samples = card.samples();
            std::vector<double> errors;
            std::vector<double> played;
            for (int k = 0; k < Events; ++k) {
                const double due = double(first.addSecs(k * EventSpacing).toMSecsSinceEpoch());
                const auto from = qint64((due - 500 - card.startMs()) * Rate / 1000);
                const auto to = qint64((due + 1500 - card.startMs()) * Rate / 1000);
                for (qint64 i = std::max<qint64>(0, from); i < std::min<qint64>(to, samples.size());
                     ++i)
                    if (std::abs(int(samples[size_t(i)])) > 1000) {
                        errors.push_back(card.startMsNear(size_t(i)) + double(i) * 1000.0 / Rate -
                                         due);
                        const double ahead = renderAheadMs[player][size_t(k)];
                        if (ahead >= 0)
                            played.push_back(errors.back() + ahead);
                        break;
                    }
            }
            std::printf("   player %d on card%d: %d of %d events heard\n", player + 1, player + 1,
                        int(errors.size()), Events);
            PrintStats("   start error as rendered (monitor)", errors);
            PrintStats("   start error as played (monitor + the sink's configured latency)",
                       played);
            PrintStats("   the sink's configured latency", renderAheadMs[player]);
            std::printf("   as played, each event (ms):");
            for (const double error : played)
                std::printf(" %.1f", error);
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    card1.stop();
    card2.stop();

    if (withCpu) {
        WaitUntil(cpuStart.addSecs(3));
        const auto threadsBefore = ThreadUse(console.processId());
        QElapsedTimer elapsed;
        elapsed.start();
        QThread::sleep(CpuSeconds);
        const auto threadsAfter = ThreadUse(console.processId());
        const double seconds = elapsed.elapsed() / 1000.0;
        const auto percent = [&](long long ns) { return 100.0 * double(ns) / 1e9 / seconds; };
        long long total = 0;
        for (const auto& [name, use] : threadsAfter) {
            const auto was = threadsBefore.find(name);
            total += use.Ns - (was == threadsBefore.end() ? 0 : was->second.Ns);
        }
        std::printf("2. Console CPU while both players play MP3s for %.0f s: %.2f %% of one core\n",
                    seconds, percent(total));
        for (const auto& [name, use] : threadsAfter) {
            const auto was = threadsBefore.find(name);
            const TThreadUse before = was == threadsBefore.end() ? TThreadUse{} : was->second;
            if (use.Ns > before.Ns || use.Sleeps > before.Sleeps)
                std::printf("   thread %-16s %.2f %%, %.1f wake-ups a second\n", qPrintable(name),
                            percent(use.Ns - before.Ns),
                            double(use.Sleeps - before.Sleeps) / seconds);
        }
    }
    console.terminate();
    if (!console.waitForFinished(5000))
        console.kill();
    console.waitForFinished();
}

// Measurement 3: the folder added to player 1's manual list in this process, as the list menu's
// "添加目录" does, against ffprobe on each file.
void AddFolder(const QString& work)
{
    const QString folder = work + "/folder";
    QDir().mkpath(folder + "/sub");
    const QString one = work + "/one.mp3";
    if (!MakeTone(one, 880, 5)) {
        std::printf("ffmpeg could not make the audio file\n");
        return;
    }
    const int count = 1000;
    for (int i = 0; i < count; ++i)
        QFile::copy(
            one,
            QString("%1/%2/song%3.mp3").arg(folder, i % 2 ? "sub" : ".").arg(i, 4, 10, QChar('0')));

    qputenv("XDG_CONFIG_HOME", (work + "/config-lists").toUtf8());
    SetProgramDir(work + "/program-lists");
    auto console = std::make_unique<TConsoleApp>();
    double consoleMs = 0;
    int added = 0;
    int measured = 0;
    {
        TConsoleCore core(*console);
        TCardMainForm form(core);
        auto* lists = form.findChild<TPlaylists*>();
        QElapsedTimer timer;
        timer.start();
        added = lists->AddPaths(0, ScanAudioFolder(folder));
        consoleMs = double(timer.nsecsElapsed()) / 1e6;
        for (int row = 0; row < lists->PathCount(0); ++row)
            measured += lists->SecondsAt(0, row) > 0 ? 1 : 0;
    }
    console.reset();

    const QStringList files = ScanAudioFolder(folder);
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files)
        Run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file});
    const double probeMs = double(timer.nsecsElapsed()) / 1e6;

    std::printf("3. Adding a folder of %d audio files: %d added, %d with a measured length\n",
                count, added, measured);
    std::printf("   console %.3f ms per file (%.0f ms in all); ffprobe %.3f ms per file; "
                "ffprobe / console %.1f\n",
                consoleMs / count, consoleMs, probeMs / count, probeMs / consoleMs);
}

// How late a timer of 100 ms comes, at most, while the main thread runs: what a tick of
// the schedule clock would wait.
class TLatenessProbe
{
public:
    TLatenessProbe()
    {
        m_timer.setInterval(100);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_worst = std::max(m_worst, m_since.elapsed() - 100);
            m_since.restart();
        });
        m_since.start();
        m_timer.start();
    }
    qint64 Worst() const { return m_worst; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_worst = 0;
};

int g_lateTicks = 0;
QtMessageHandler g_previousHandler = nullptr;

void CountLateTicks(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains("tick came"))
        ++g_lateTicks;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Runs the event loop until done() or the time is up; false when it is up.
bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

bool AllMeasured(const TPlaylists& lists, int count)
{
    if (lists.PathCount(1) != count)
        return false;
    for (int row = 0; row < count; ++row)
        if (lists.SecondsAt(1, row) <= 0)
            return false;
    return true;
}

// Measurement 4: a drop of files (10,000 unless given) into player 2's list, then that
// list at start.
void DropFiles(const QString& work, int Count)
{
    const QString folder = work + "/drop";
    QDir().mkpath(folder);
    const QString one = work + "/drop-one.mp3";
    if (!MakeTone(one, 660, 2)) {
        std::printf("ffmpeg could not make the audio file\n");
        return;
    }
    QStringList paths;
    for (int i = 0; i < Count; ++i) {
        const QString path = QString("%1/file%2.mp3").arg(folder).arg(i, 5, 10, QChar('0'));
        if (::link(one.toLocal8Bit().constData(), path.toLocal8Bit().constData()) != 0) {
            std::printf("cannot make the files\n");
            return;
        }
        paths.append(path);
    }
    qputenv("XDG_CONFIG_HOME", (work + "/config-drop").toUtf8());
    SetProgramDir(work + "/program-drop");
    QDir().mkpath(work + "/program-drop");
    SetupDataFolder(work + "/program-drop/data/"); // the clock ticks over an empty schedule
    g_previousHandler = qInstallMessageHandler(CountLateTicks);
    const QString listFile = PlaylistFileName(1);
    auto console = std::make_unique<TConsoleApp>();
    console->Data = std::make_unique<TDM>();
    {
        TConsoleCore core(*console);
        TCardMainForm form(core);
        core.Clock().EnterTimedMode(0); // the clock ticks for player 1 meanwhile
        TLatenessProbe probe;
        g_lateTicks = 0;
        QElapsedTimer took;
        took.start();
        // As the socket hands them over: each frame in its own turn of the event loop.
        for (const QString& path : paths) {
            const QByteArray data = path.toUtf8() + '\0';
            QMetaObject::invokeMethod(
                &form,
                [&form, data] {
                    form.HandleFrame({LocalMessaging::KindCopyData, (1u << 16) | 0u, data});
                },
                Qt::QueuedConnection);
        }
        const bool all = RunUntil([&] { return form.Playlists().PathCount(1) == Count; }, 300000);
        const double inMs = double(took.nsecsElapsed()) / 1e6;
        const bool saved =
            RunUntil([&] { return ReadPlaylistFile(listFile).size() == Count; }, 30000);
        const double savedMs = double(took.nsecsElapsed()) / 1e6;
        const bool measured = RunUntil([&] { return AllMeasured(form.Playlists(), Count); }, 300000);
        std::printf("4. A drop of %d files into player 2's list: %s after %.1f s; the list "
                    "file %s after %.1f s; %s after %.1f s\n",
                    Count, all ? "all in" : "NOT all in", inMs / 1000,
                    saved ? "holds every entry" : "does NOT hold every entry", savedMs / 1000,
                    measured ? "every length known" : "NOT every length known",
                    double(took.nsecsElapsed()) / 1e9);
        std::printf("   the main thread's longest wait %lld ms; the clock's late-tick lines: %d\n",
                    (long long)probe.Worst(), g_lateTicks);
    }
    console.reset();

    // The next start: the list of 10,000 read from its file, as another program wrote it,
    // without lengths.
    QList<TPlaylistEntry> unmeasured = ReadPlaylistFile(listFile);
    for (TPlaylistEntry& entry : unmeasured)
        entry.Seconds = 0;
    if (!WritePlaylistFile(listFile, unmeasured)) {
        std::printf("   cannot write the list without lengths\n");
        return;
    }
    console = std::make_unique<TConsoleApp>();
    console->Data = std::make_unique<TDM>();
    {
        QElapsedTimer built;
        built.start();
        TConsoleCore core(*console);
        TCardMainForm form(core);
        const double builtMs = double(built.nsecsElapsed()) / 1e6;
        core.Clock().EnterTimedMode(0);
        TLatenessProbe probe;
        g_lateTicks = 0;
        QElapsedTimer took;
        took.start();
        const bool measured = RunUntil([&] { return AllMeasured(form.Playlists(), Count); }, 300000);
        std::printf("   at the next start, a list of %d without lengths: the window built in "
                    "%.0f ms; %s after %.1f s; the main thread's longest wait %lld ms; "
                    "late-tick lines: %d\n",
                    form.Playlists().PathCount(1), builtMs,
                    measured ? "every length known" : "NOT every length known",
                    double(took.nsecsElapsed()) / 1e9, (long long)probe.Worst(), g_lateTicks);
    }
    console.reset();
    qInstallMessageHandler(g_previousHandler);
    SetProgramDir(QString());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it comes, also into a pipe
    QTemporaryDir work;
    const QByteArray only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (only != "lists")
        TimedPlayback(work.path(), only != "cpu", only != "start");
    if (only.isEmpty())
        AddFolder(work.path());
    if (only.isEmpty() || only == "lists")
        DropFiles(work.path(), argc > 2 ? qMax(1, atoi(argv[2])) : 10000);
    return 0;
}
