// The console's program entry: one instance per user, the splash window while the main
// window is built, then the message loop.
#include "CommUtils.h"
#include "DmData.h"
#include "LocalMessaging.h"
#include "MainUnit.h"
#include "PlayLog.h"
#include "SplashUnit.h"

#include <QApplication>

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
        splash->hide();
        delete splash;
        form.show();
        result = app.exec();
    }
    CommUtilsEnd();
    return result;
}
