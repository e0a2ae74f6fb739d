#pragma once
// A whole console run as its own process from a program folder of its own, whose data
// folder's schedule lives on a database server, and what the tests read from the sound
// it made and from its logs.
#include "ChildProcess.h"
#include "DataFolderSetup.h"
#include "MonitorRecorder.h"
#include "ScheduleRows.h"
#include "ServerConf.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

namespace kvtest
{

constexpr int Rate = MonitorRecorder::Rate;

// The share of 50 ms blocks between two moments (seconds from the recording's start)
// that are loud.
inline double LoudShare(const QByteArray& mono16, double from, double to)
{
    const auto* samples = reinterpret_cast<const qint16*>(mono16.constData());
    const qsizetype count = mono16.size() / 2;
    const qsizetype block = Rate / 20;
    int blocks = 0, loud = 0;
    for (qsizetype start = qsizetype(from * Rate);
         start + block <= qMin(count, qsizetype(to * Rate)); start += block) {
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

    // Player 1 in timed mode on the card, player 2 too on card2 when one is given (else
    // bound to the same card, in manual mode); extraIni is added to the configuration
    // file. The schedule is on the server, or without one in the data folder's files.
    bool prepare(const QString& connInfo, int card, const QByteArray& extraIni = {}, int card2 = 0)
    {
        program = home.path() + "/program";
        if (!kvtest::copyProgramFolder(program))
            return false;
        if (connInfo.isEmpty())
            SetupDataFolder(program + "/data/");
        else
            WriteServerConf(program + "/data", TServerConnInfo(connInfo));
        QDir().mkpath(home.path() + "/config/Kelmarvoxen");
        QDir().mkpath(home.path() + "/run");
        QFile::setPermissions(home.path() + "/run",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile ini(home.path() + "/config/Kelmarvoxen/ORVANTELISKA.ini");
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write(
            "[Common]\r\nLoginFlag=0\r\nMinimizeFlag=0\r\n[StartUp]\r\n播放器一=1\r\n播放器二=" +
            QByteArray(card2 ? "1" : "0") + "\r\n[Device]\r\n播放器一=" + QByteArray::number(card) +
            "\r\n播放器二=" + QByteArray::number(card2 ? card2 : card) + "\r\n" + extraIni);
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
    // The as-played log, and the program's own log.
    QString log(const char* name = "kelmarvoxen.log") const
    {
        QFile f(home.path() + "/state/Kelmarvoxen/" + name);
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

// An event of player 1 in a library (the day library unless named), with one file.
inline void AddEvent(const QString& dataDir, const QString& id, const QDateTime& start,
                     const QDateTime& end, const QString& file,
                     const QString& library = QStringLiteral("DAY00"),
                     const QString& type = QStringLiteral("00"))
{
    kvtest::addEvent(dataDir, id, id, start.time().toString("HH:mm:ss"),
                     end.time().toString("HH:mm:ss"));
    kvtest::addFile(dataDir, id, "0001", file);
    kvtest::addEntry(dataDir, library, id, 0, type);
}

// What a card's monitor recorded from its start (ms since the epoch).
struct TCardSound {
    const char* card;
    QByteArray sound;
    qint64 startedAt;
    // The share of loud 50-ms blocks between two moments.
    double loudShare(const QDateTime& from, const QDateTime& to) const
    {
        return LoudShare(sound, (from.toMSecsSinceEpoch() - startedAt) / 1000.0,
                         (to.toMSecsSinceEpoch() - startedAt) / 1000.0);
    }
};

// Stops both recordings: card1's and card2's sound.
inline QList<TCardSound> StopCards(MonitorRecorder& card1, MonitorRecorder& card2)
{
    return {{"card1", card1.stop(), card1.startedAt()}, {"card2", card2.stop(), card2.startedAt()}};
}

inline QDateTime WholeSecond(const QDateTime& t)
{
    QDateTime s = t;
    s.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return s;
}
} // namespace kvtest
