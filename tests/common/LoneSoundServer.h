#pragma once
// A sound server of a test's own, with null sinks of its own, so that stopping it or
// starting it late leaves the shared one of the test services to the other tests.
#include "ChildProcess.h"

#include <QStringList>
#include <QTemporaryDir>

namespace kvtest
{

class LoneSoundServer
{
public:
    // One null sink per name, in this order.
    explicit LoneSoundServer(const QStringList& sinks = {"lone"});
    ~LoneSoundServer();
    LoneSoundServer(const LoneSoundServer&) = delete;
    LoneSoundServer& operator=(const LoneSoundServer&) = delete;

    // Its address, for PULSE_SERVER or a client's server argument; it answers there only
    // once started.
    QString Address() const;
    // Starts the server and waits until it answers (at most 10 s), without running the
    // test's event loop meanwhile.
    bool Start();
    void Stop();

private:
    QStringList m_sinks;
    QTemporaryDir m_dir;
    ChildProcess m_server;
};

} // namespace kvtest
