/*
 * Runs a private pulseaudio whose runtime and home folders sit in a temporary directory, so its
 * socket and state stay apart from the shared server. Start launches it with one null sink per
 * name and the native protocol on a socket in that directory, then polls pactl until the server
 * answers. Stop, which the destructor also calls, kills it and waits up to 5 s.
 */
#include "LoneSoundServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <chrono>
#include <thread>

namespace kvtest
{

LoneSoundServer::LoneSoundServer(const QStringList& sinks) : m_sinks(sinks)
{
    QDir().mkpath(m_dir.filePath("run"));
    // The runtime folder gets owner-only access (0700), as XDG_RUNTIME_DIR is meant to be private
    // to its user.
    QFile::setPermissions(m_dir.filePath("run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(m_dir.filePath("home"));
}

LoneSoundServer::~LoneSoundServer()
{
    Stop();
}

QString LoneSoundServer::Address() const
{
    return "unix:" + m_dir.filePath("native");
}

bool LoneSoundServer::Start()
{
    ChildProcess::Setup setup;
    setup.setEnvironment = {"XDG_RUNTIME_DIR=" + m_dir.filePath("run"),
                            "HOME=" + m_dir.filePath("home")};
    setup.unsetEnvironment = {"PULSE_SERVER"};
    setup.output = ChildProcess::Output::Discard;
    setup.discardErrors = true;
    QStringList arguments{"--daemonize=no", "--exit-idle-time=-1", "--system=false", "-n",
                          "--use-pid-file=no"};
    // Each sink's name is also its description, so it shows under the same name in client
    // listings.
    for (const QString& sink : m_sinks)
        arguments << QString("--load=module-null-sink sink_name=%1 "
                             "sink_properties=device.description=%1")
                         .arg(sink);
    arguments << "--load=module-native-protocol-unix socket=" + m_dir.filePath("native");
    if (!m_server.start("pulseaudio", arguments, setup))
        return false;
    QElapsedTimer waited;
    waited.start();
    // pactl info succeeds only once the socket accepts clients; each try is quiet and capped at 2
    // s, so the whole wait can run somewhat past 10 s.
    while (waited.elapsed() < 10000) {
        if (runProgram("pactl", {"-s", Address(), "info"}, nullptr, 2000, true) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void LoneSoundServer::Stop()
{
    if (m_server.running()) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

} // namespace kvtest
