// feradyne: started by the console's clock at the shutdown time with the argument
// "ExitWindows". Asks systemd-logind on the system bus to power the machine off, without
// asking anyone (interactive false). A refusal (no right, an inhibitor, no logind) is
// written to the as-played log, so that a machine that stayed on can be explained.
#include "PlayLog.h"
#include "ProgramLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <cstdio>

Q_LOGGING_CATEGORY(kvShutdown, "kv.feradyne")

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName("feradyne");
    ProgramLog::InstallMessageHandler();

    const QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0).compare("ExitWindows", Qt::CaseInsensitive) != 0) {
        std::fprintf(stderr, "usage: feradyne ExitWindows\n");
        return 2;
    }

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qCCritical(kvShutdown) << "the machine is not powered off: no system bus:"
                               << bus.lastError().message();
        return 1;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        "PowerOff");
    call << false; // interactive: nobody is asked for a password
    const QDBusMessage reply = bus.call(call, QDBus::Block, 25000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qCCritical(kvShutdown) << "the machine is not powered off: logind refused:"
                               << reply.errorName() << reply.errorMessage();
        return 1;
    }
    PlayLog::PoweringOff();
    return 0;
}
