// ombrelle: the folder watcher. Started by the console with the number of players as its
// one argument; watches each ticked player's folder of the "DirWatch" settings for files
// of the set types and tells the console of files that appear and go, until the console
// sends its program-exit message. A second watcher ends at once.
#include "ConfigFile.h"
#include "Folders.h"
#include "FolderWatch.h"
#include "InstanceLock.h"
#include "ProgramLog.h"
#include "ReportSender.h"
#include "WatchLog.h"

#include <QCoreApplication>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName("ombrelle");
    ProgramLog::InstallMessageHandler();

    const QString runtime = RuntimeDir();
    if (runtime.isEmpty()) {
        qCCritical(kvWatch) << "the folder watcher ends: no private runtime folder (see above)";
        return 1;
    }
    TInstanceLock lock(runtime + "ombrelle.lock");
    switch (lock.TryLock()) {
    case TInstanceLock::Taken:
        break;
    case TInstanceLock::HeldElsewhere:
        qCInfo(kvWatch) << "a folder watcher already runs; this one ends";
        return 0;
    case TInstanceLock::Failed:
        qCCritical(kvWatch) << "the folder watcher ends: it cannot take its lock (see above)";
        return 1;
    }

    bool ok = false;
    int players = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt(&ok) : PlayerCount;
    if (!ok || players < 1 || players > PlayerCount)
        players = PlayerCount;

    const TDirWatchSettings settings = ReadDirWatch();
    const QStringList patterns = TFolderWatch::patternsOf(settings.Format);
    TReportSender sender;
    QObject::connect(&sender, &TReportSender::exitRequested, &app, &QCoreApplication::quit);
    std::vector<std::unique_ptr<TFolderWatch>> watches;
    for (int player = 0; player < players; ++player) {
        if (!settings.Flags[player] || settings.Dirs[player].trimmed().isEmpty())
            continue;
        auto watch = std::make_unique<TFolderWatch>(player, settings.Dirs[player], patterns);
        QObject::connect(watch.get(), &TFolderWatch::fileAdded, &sender,
                         &TReportSender::fileAdded);
        QObject::connect(watch.get(), &TFolderWatch::fileRemoved, &sender,
                         &TReportSender::fileRemoved);
        watch->start();
        watches.push_back(std::move(watch));
    }
    if (watches.empty())
        qCInfo(kvWatch) << "no player has a watched folder; waiting for the console to end";
    sender.start();
    return app.exec();
}
