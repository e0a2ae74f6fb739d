// The console's memory as an operator's machine holds it. The built console runs as its
// own process from a program folder of its own with a fresh data folder (an
// administrator and a day of 144 events, one every ten minutes, for both players in
// timed mode), and its memory is read from /proc while it idles and again through a
// sign-in: the console started with the sign-in at start, the name and password typed
// into the sign-in window ("用户登录") with xdotool, the password checked, the console idling on.
// Prints for each phase the resident set (VmRSS) at its end, its anonymous part, the
// proportional share (Pss, the shared libraries divided among their users) and the peak
// (VmHWM). Asserts nothing; CTest does not run it.
//
// Needs an X display in DISPLAY and, for the sound, a PulseAudio server; the test
// services give both:
//   bash -c 'source scripts/test-services.sh; kv_start_services;
//            DISPLAY=$KV_XDISPLAY build/bench/memory_bench [idle seconds]; kv_stop_services'
#include "DataFolderSetup.h"
#include "Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace
{
const QByteArray AdminName = "bench";
const QByteArray AdminPassword = "Bench-Pass-2026";

struct TMemory {
    qint64 rssKb = 0, anonKb = 0, hwmKb = 0, pssKb = 0;
};

qint64 fieldKb(const QByteArray& text, const QByteArray& name)
{
    const qsizetype at = text.indexOf("\n" + name + ":");
    if (at < 0)
        return 0;
    return text.mid(at + name.size() + 2).trimmed().split(' ').value(0).toLongLong();
}

TMemory readMemory(qint64 pid)
{
    const auto read = [pid](const char* file) {
        QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(file));
        return f.open(QIODevice::ReadOnly) ? "\n" + f.readAll() : QByteArray();
    };
    const QByteArray status = read("status");
    const QByteArray rollup = read("smaps_rollup");
    return {fieldKb(status, "VmRSS"), fieldKb(status, "RssAnon"), fieldKb(status, "VmHWM"),
            fieldKb(rollup, "Pss")};
}

bool copyProgramFolder(const QString& to)
{
    const QDir bin(QStringLiteral(KV_BIN_DIR));
    bool ok = QDir().mkpath(to);
    for (const QFileInfo& f : bin.entryInfoList(QDir::Files))
        ok = QFile::copy(f.filePath(), to + "/" + f.fileName()) && ok;
    for (const char* sub : {"Skins", "translations"}) {
        QDir().mkpath(to + "/" + sub);
        for (const QFileInfo& f : QDir(bin.filePath(sub)).entryInfoList(QDir::Files))
            ok = QFile::copy(f.filePath(), to + "/" + sub + "/" + f.fileName()) && ok;
    }
    return ok;
}

bool runSetup(const QString& program)
{
    QProcess setup;
    setup.start(program + "/kelmarvoxen-setup", {"--admin", QString::fromUtf8(AdminName)});
    setup.write(AdminPassword + "\n");
    setup.closeWriteChannel();
    return setup.waitForFinished(60000) && setup.exitCode() == 0;
}

// 144 events of the day library, one every ten minutes, for both players.
bool fillSchedule(const QString& dataDir)
{
    const TDatabase db = TDatabase::open(dataDir, ScheduleDatabase);
    TTransaction transaction(db);
    QSqlQuery q(db.connection());
    for (int i = 0; i < 144; ++i) {
        const QString id = QStringLiteral("%1").arg(i + 1, 8, 10, QChar('0'));
        const QTime start = QTime(0, 0).addSecs(i * 600 + 30);
        const QString times =
            QStringLiteral("'%1', '%2'")
                .arg(start.toString("HH:mm:ss"), start.addSecs(20).toString("HH:mm:ss"));
        const QStringList statements = {
            QStringLiteral("INSERT INTO EventLib (EventID, EventName, StartTime, EndTime, "
                           "PlayMode, Volume) VALUES ('%1', '铃声%1', %2, 0, 100)")
                .arg(id, times),
            QStringLiteral("INSERT INTO FileLib (EventID, PlayDegree, AudioFile, PlayTimes) "
                           "VALUES ('%1', '0001', '/usr/share/sounds/bell-%1.wav', 1)")
                .arg(id),
            QStringLiteral("INSERT INTO Timerlib (ID, EventID, PlayerId, EventType) "
                           "VALUES ('DAY00', '%1', 0, '00')")
                .arg(id),
            QStringLiteral("INSERT INTO Timerlib (ID, EventID, PlayerId, EventType) "
                           "VALUES ('DAY00', '%1', 1, '00')")
                .arg(id)};
        for (const QString& statement : statements)
            if (!q.exec(statement)) {
                std::fprintf(stderr, "cannot fill the schedule: %s\n",
                             qPrintable(q.lastError().text()));
                return false;
            }
    }
    transaction.commit();
    return true;
}

bool writeConfig(const QString& home, bool signIn)
{
    QDir().mkpath(home + "/config/Kelmarvoxen");
    QFile ini(home + "/config/Kelmarvoxen/ORVANTELISKA.ini");
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write(QByteArray("[Common]\r\nLoginFlag=") + (signIn ? "1" : "0") +
              "\r\nMinimizeFlag=0\r\n[StartUp]\r\n播放器一=1\r\n播放器二=1\r\n");
    return true;
}

bool xdotool(const QStringList& arguments)
{
    QProcess p;
    p.start("xdotool", arguments);
    return p.waitForFinished(20000) && p.exitCode() == 0;
}

// Runs the console for `seconds`, signing in first when asked; the memory at the end.
std::optional<TMemory> runConsole(const QString& home, int seconds, bool signIn)
{
    if (!writeConfig(home, signIn))
        return std::nullopt;
    QProcess console;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_STATE_HOME", home + "/state");
    env.insert("QT_QPA_PLATFORM", "xcb");
    console.setProcessEnvironment(env);
    console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    console.start(home + "/program/kelmarvoxen", {});
    if (!console.waitForStarted(10000))
        return std::nullopt;
    if (signIn) {
        // The sign-in window comes once the main window is up; the name field has focus.
        const bool typed = xdotool({"search", "--sync", "--name", "用户登录"}) &&
                           xdotool({"type", "--delay", "20", QString::fromUtf8(AdminName)}) &&
                           xdotool({"key", "Tab"}) &&
                           xdotool({"type", "--delay", "20", QString::fromUtf8(AdminPassword)}) &&
                           xdotool({"key", "Return"});
        if (!typed)
            std::fprintf(stderr, "the sign-in could not be typed (is xdotool installed?)\n");
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < seconds * 1000 && console.state() == QProcess::Running)
        QThread::msleep(200);
    if (console.state() != QProcess::Running) {
        std::fprintf(stderr, "the console ended early (exit code %d)\n", console.exitCode());
        return std::nullopt;
    }
    const TMemory memory = readMemory(console.processId());
    console.terminate();
    if (!console.waitForFinished(10000))
        console.kill();
    return memory;
}

void print(const char* phase, const TMemory& m)
{
    std::printf("%-8s resident %6.1f MB (anonymous %5.1f MB), proportional %6.1f MB, "
                "peak %6.1f MB\n",
                phase, m.rssKb / 1024.0, m.anonKb / 1024.0, m.pssKb / 1024.0, m.hwmKb / 1024.0);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "memory_bench needs an X display in DISPLAY\n");
        return 2;
    }
    const int seconds = argc > 1 ? qMax(5, atoi(argv[1])) : 60;
    QTemporaryDir home;
    const QString program = home.path() + "/program";
    if (!copyProgramFolder(program) || !runSetup(program) || !fillSchedule(program + "/data/")) {
        std::fprintf(stderr, "cannot prepare the program folder in %s\n", qPrintable(home.path()));
        return 1;
    }
    const auto idle = runConsole(home.path(), seconds, false);
    if (!idle)
        return 1;
    print("idle", *idle);
    const auto signedIn = runConsole(home.path(), seconds, true);
    if (!signedIn)
        return 1;
    print("sign-in", *signedIn);
    return 0;
}
