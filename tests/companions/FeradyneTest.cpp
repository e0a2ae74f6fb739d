// feradyne against a stand-in systemd-logind on a private bus of its own.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

// Serves the login1 manager interface on the private bus. Each PowerOff call is recorded with its
// interactive flag, and with refuse set the call is answered with an error reply instead of
// success.
class FakeLogin : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QList<bool> calls;
    bool refuse = false;
public slots:
    void PowerOff(bool interactive)
    {
        calls << interactive;
        if (refuse)
            sendErrorReply("org.freedesktop.login1.OperationInProgress",
                           "There's already a shutdown or sleep operation in progress");
    }
};

// A message bus of its own, as a stand-in for the system bus.
class PrivateBus
{
public:
    PrivateBus()
    {
        const QString config = m_dir.filePath("bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // The bus listens on a socket inside the temporary folder and allows every send, eavesdrop
        // and name ownership, so the test process can own org.freedesktop.login1 without any
        // system policy.
        file.write(QString(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=%1</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/>
<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>)")
                       .arg(m_dir.filePath("bus"))
                       .toUtf8());
        file.close();
        m_daemon.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address"});
        // With --print-address the daemon writes its address as its first line. If no line comes
        // within 5 s, the address stays empty, and the tests check for that.
        if (m_daemon.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // connectToBus hands back an existing connection of the same name, so the connection is
        // dropped here; otherwise the next test would reuse a connection to a daemon that is gone.
        QDBusConnection::disconnectFromBus("fake-system");
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

struct Outcome {
    int exitCode = -1;
    QString log;        // the as-played log
    QString programLog; // the program's own log: warnings in English
};

Outcome runFeradyne(const QString& busAddress, const QStringList& arguments = {"ExitWindows"})
{
    QTemporaryDir state;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DBUS_SYSTEM_BUS_ADDRESS points feradyne's system bus at the private one, and XDG_STATE_HOME
    // points its logs at a folder of this run.
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", busAddress);
    env.insert("XDG_STATE_HOME", state.path());
    program.setProcessEnvironment(env);
    program.start(QString(KV_BIN_DIR) + "/feradyne", arguments);
    // The stand-in answers in this process: keep its events flowing while feradyne runs.
    if (!QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 30000))
        program.kill();
    Outcome run;
    // A crash or the kill counts as -1, so it never matches the expected codes 0, 1 or 2.
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    // A log file that was never written leaves its field empty.
    QFile log(state.filePath("Kelmarvoxen/kelmarvoxen.log"));
    if (log.open(QIODevice::ReadOnly))
        run.log = QString::fromUtf8(log.readAll());
    QFile programLog(state.filePath("Kelmarvoxen/program.log"));
    if (programLog.open(QIODevice::ReadOnly))
        run.programLog = QString::fromUtf8(programLog.readAll());
    return run;
}

TEST(Feradyne, ExitWindowsAsksLogindToPowerOffWithoutAsking)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    // The name fake-system is the one PrivateBus disconnects at its end.
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), "fake-system");
    ASSERT_TRUE(connection.isConnected());
    FakeLogin login;
    ASSERT_TRUE(connection.registerService("org.freedesktop.login1"));
    ASSERT_TRUE(connection.registerObject("/org/freedesktop/login1", &login,
                                          QDBusConnection::ExportAllSlots));

    const Outcome ok = runFeradyne(bus.address());
    EXPECT_EQ(ok.exitCode, 0);
    // Exactly one call with interactive false: the power-off was asked for without the operator
    // being asked.
    EXPECT_EQ(login.calls, QList<bool>{false});
    EXPECT_TRUE(ok.log.contains("定时关机")) << ok.log.toStdString();

    login.refuse = true;
    const Outcome refused = runFeradyne(bus.address());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.programLog.contains("OperationInProgress"))
        << refused.programLog.toStdString();
    EXPECT_FALSE(refused.log.contains("定时关机"));
}

TEST(Feradyne, NoBusOrNoArgumentIsReportedAndNothingHappens)
{
    QTemporaryDir nowhere;
    // The socket path lies in an empty temporary folder and is never created, so connecting to the
    // bus fails.
    const Outcome noBus = runFeradyne("unix:path=" + nowhere.filePath("none"));
    EXPECT_EQ(noBus.exitCode, 1);
    EXPECT_TRUE(noBus.programLog.contains("not powered off")) << noBus.programLog.toStdString();

    // With no argument the exit code is 2, which keeps it apart from the failure to reach the bus.
    EXPECT_EQ(runFeradyne("unix:path=" + nowhere.filePath("none"), {}).exitCode, 2);
}

} // namespace

#include "FeradyneTest.moc"
