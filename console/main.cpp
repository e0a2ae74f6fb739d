// The console's program entry: one instance per user, the splash window while the main
// window is built, then the message loop.
#include "CommUtils.h"
#include "DmData.h"
#include "LocalMessaging.h"
#include "MainUnit.h"
#include "PlayLog.h"
#include "SplashUnit.h"
#include "ConsoleLog.h"
#include "Termination.h"

#include <QApplication>
#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A console already running for this user: end at once, showing nothing.
    if (LocalMessaging::serverRunning())
        return 0;
    app.setApplicationName("Kelmarvoxen");
    PlayLog::InstallMessageHandler();
    app.setQuitOnLastWindowClosed(true);

    CommUtilsStart();
    int result = 0;
    {
        auto* splash = new TSplashForm;
        splash->show();
        app.processEvents();

        TLocalMessageServer server;
        server.listen();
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
