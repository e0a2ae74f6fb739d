// The console's program entry: one instance per user, the splash window while the main
// window is built, then the message loop.
#include "CommUtils.h"
#include "ConsoleLog.h"
#include "DmData.h"
#include "InstanceLock.h"
#include "LocalMessaging.h"
#include "MainUnit.h"
#include "PlayLog.h"
#include "ProgramLog.h"
#include "QtTranslations.h"
#include "SplashUnit.h"
#include "Termination.h"

#include <QApplication>
#include <cstring>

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
        // A console already running for this user: end at once, showing nothing.
        qCInfo(kvConsole) << "a console is already running for this user";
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

    CommUtilsStart();
    int result = 0;
    {
        auto* splash = new TSplashForm;
        splash->show();
        // Paint the splash, but leave the socket alone: a companion's frame read now would
        // find no window to receive it. It waits in the socket until the loop runs.
        app.processEvents(QEventLoop::ExcludeSocketNotifiers);

        TDM dataModule;
        TCardMainForm form;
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
        result = app.exec();
    }
    CommUtilsEnd();
    return result;
}
