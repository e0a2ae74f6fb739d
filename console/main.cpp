// The console's program entry: one instance per user; the console's state, its core and
// the window over it, with the splash window shown while they are built; then the
// message loop.
#include "ConsoleApp.h"
#include "ConsoleCore.h"
#include "ConsoleLog.h"
#include "DmData.h"
#include "Folders.h"
#include "InstanceLock.h"
#include "LocalMessaging.h"
#include "MainUnit.h"
#include "PlayLog.h"
#include "ProgramLog.h"
#include "QtTranslations.h"
#include "SplashUnit.h"
#include "StartPages.h"
#include "Termination.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstring>
#include <memory>

namespace
{
// Asks the console that holds the lock to show its window. One that has only just
// started listens a moment later, so it is asked again for a few seconds.
void showRunningConsole()
{
    QElapsedTimer waited;
    waited.start();
    while (!LocalMessaging::sendFrame(LocalMessaging::showWindowFrame())) {
        if (waited.elapsed() > 10000) {
            qCWarning(kvConsole) << "the running console did not answer on its socket:"
                                 << LocalMessaging::serverName();
            return;
        }
        QThread::msleep(200);
    }
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("Kelmarvoxen");
    ProgramLog::InstallMessageHandler();
    InstallQtTranslations();
    // One console per user. The lock is taken before anything else, so that of two
    // consoles started at once only one goes on. The system frees it when its holder ends,
    // however it ends.
    TInstanceLock instanceLock(LocalMessaging::instanceLockName());
    switch (instanceLock.TryLock()) {
    case TInstanceLock::Taken:
        break;
    case TInstanceLock::HeldElsewhere:
        // A console already runs for this user, perhaps hidden in the tray: it is asked to
        // show its window, and this one ends, showing nothing itself.
        qCInfo(kvConsole) << "a console is already running for this user: it is asked to"
                             " show its window";
        showRunningConsole();
        return 0;
    case TInstanceLock::Failed:
        qCCritical(kvConsole) << "the console ends: it cannot take its lock (the cause is logged above)";
        return 1;
    }
    app.setQuitOnLastWindowClosed(true);

    // Without its socket no companion could reach this console.
    TLocalMessageServer server;
    if (!server.listen()) {
        qCCritical(kvConsole) << "the console ends: it cannot listen for its companions"
                                 " (the cause is logged above)";
        return 1;
    }

    qCInfo(kvConsole) << "data folder:" << DataDir()
                      << (DataDirShared() ? "(the machine's, shared by its group)"
                                          : "(beside the programs)");
    if (const QString problem = DataDirProblem(); !problem.isEmpty())
        qCWarning(kvConsole) << "the data folder cannot be used:" << problem;
    // The settings from the configuration file.
    TConsoleApp console;
    int result = 0;
    {
        auto* splash = new TSplashForm;
        splash->show();
        // Paint the splash, but leave the socket alone: a companion's frame read now would
        // find no window to receive it. It waits in the socket until the loop runs.
        app.processEvents(QEventLoop::ExcludeSocketNotifiers);

        console.Data = std::make_unique<TDM>();
        // The core: the cards, the players with their lists, the all-call list. The window
        // is a view of it and goes first.
        TConsoleCore core(console);
        TCardMainForm form(core);
        form.SetMessageServer(&server);
        // Log-out or shutdown: end as a closed window ends (the folder watcher is told),
        // without asking anyone.
        TTerminationWatch termination;
        QObject::connect(&termination, &TTerminationWatch::terminationRequested, &app,
                         [&](int number) {
                             qCWarning(kvConsole) << "the console ends: the system sent signal"
                                                  << number << "(" << strsignal(number) << ")";
                             PlayLog::ProgramEnded(number);
                             form.FormClosing();
                             app.quit();
                         });
        splash->hide();
        delete splash;
        form.show();
        ReleaseStartPagesLater(&form);
        result = app.exec();
    }
    return result;
}
