#include "ServerProbe.h"

#include "ServerConf.h"
#include "StoreLog.h"

#include <QHash>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <libpq-fe.h>

namespace
{
using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct TServerState {
    bool away = false;
    QString reason;          // of the failure that made it away
    int silentPings = 0;     // since it was last connected to
    SteadyClock::time_point nextPing;
    // When the prober heard it (an entry that is not away has been heard: a server
    // connected to has no entry).
    SteadyClock::time_point answeredAt;
};

// The servers' states and the prober thread. Made once and never destroyed: the thread
// may be in a ping when the process ends, and nothing it uses may go before it.
class TProber
{
public:
    static TProber& instance()
    {
        static TProber* prober = new TProber;
        return *prober;
    }

    bool away(const QString& connInfo, QString* reason)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_servers.find(connInfo);
        if (it == m_servers.end())
            return false;
        TServerState& s = *it;
        if (!s.away &&
            SteadyClock::now() - s.answeredAt > milliseconds(ServerProbe::AnswerFreshMs)) {
            // Heard long ago and not connected to since: asked again before anyone
            // waits on it.
            s.away = true;
            s.nextPing = SteadyClock::now();
            m_wake.notify_one();
        }
        if (s.away && reason)
            *reason = s.reason;
        return s.away;
    }

    void failed(const QString& connInfo, const QString& reason)
    {
        std::lock_guard lock(m_mutex);
        TServerState& s = m_servers[connInfo];
        if (!s.away)
            qCInfo(kvStore) << "The database server" << ConnInfoWithoutPassword(connInfo)
                            << "counts as away; it is asked for in the background";
        s.away = true;
        s.reason = reason;
        s.nextPing = SteadyClock::now() + pause(s.silentPings);
        ++s.silentPings;
        if (!m_thread) {
            m_thread = true;
            std::thread([this] { run(); }).detach();
        }
        m_wake.notify_one();
    }

    void connected(const QString& connInfo)
    {
        std::lock_guard lock(m_mutex);
        m_servers.remove(connInfo);
    }

private:
    static milliseconds pause(int silentPings)
    {
        const int shift = std::min(silentPings, 4);
        return milliseconds(std::min(ServerProbe::FirstPauseMs << shift, ServerProbe::LongestPauseMs));
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // The server whose ping is due first.
            QString due;
            SteadyClock::time_point when = SteadyClock::time_point::max();
            for (auto it = m_servers.cbegin(); it != m_servers.cend(); ++it) {
                if (it->away && it->nextPing < when) {
                    when = it->nextPing;
                    due = it.key();
                }
            }
            if (due.isEmpty()) {
                m_wake.wait(lock);
                continue;
            }
            if (when > SteadyClock::now()) {
                m_wake.wait_until(lock, when);
                continue;
            }
            lock.unlock();
            const QByteArray conninfo = ServerConnectionString(due).toUtf8();
            const PGPing answer = PQping(conninfo.constData());
            lock.lock();
            auto it = m_servers.find(due);
            if (it == m_servers.end() || !it->away)
                continue; // connected to meanwhile
            if (answer == PQPING_OK) {
                qCInfo(kvStore) << "The database server" << ConnInfoWithoutPassword(due)
                                << "answers again";
                it->away = false;
                it->answeredAt = SteadyClock::now();
            } else {
                it->nextPing = SteadyClock::now() + pause(it->silentPings);
                ++it->silentPings;
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    QHash<QString, TServerState> m_servers;
    bool m_thread = false;
};
} // namespace

bool ServerProbe::Away(const QString& connInfo, QString* reason)
{
    return TProber::instance().away(connInfo, reason);
}

void ServerProbe::Failed(const QString& connInfo, const QString& reason)
{
    TProber::instance().failed(connInfo, reason);
}

void ServerProbe::Connected(const QString& connInfo)
{
    TProber::instance().connected(connInfo);
}
