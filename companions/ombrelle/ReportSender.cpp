/*
 * Reports wait in a queue, and sendOne, on each tick of the send timer, sends the oldest one if
 * the client is connected. The retry timer calls tryConnect every second after a failed connect or
 * a disconnect, until it connects. start() begins both: a first connect and the send timer.
 */
#include "ReportSender.h"

#include "WatchLog.h"

#include <algorithm>

TReportSender::TReportSender(const QString& serverName, QObject* parent)
    : QObject(parent), m_serverName(serverName)
{
    // At the default 50 ms, at most 20 reports go per second, so 200 files take about 10 s.
    m_send.setInterval(DefaultFrameIntervalMs);
    connect(&m_send, &QTimer::timeout, this, &TReportSender::sendOne);
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, &TReportSender::tryConnect);
    connect(&m_client, &TLocalMessageClient::frameReceived, this,
            [this](const LocalMessaging::Frame& frame) {
                if (frame.kind == LocalMessaging::KindProgramExit) {
                    qCInfo(kvWatch) << "the console asked the folder watcher to end";
                    emit exitRequested();
                }
            });
    connect(&m_client, &TLocalMessageClient::disconnected, this, [this] {
        qCWarning(kvWatch) << "the console went away;" << m_queue.size()
                           << "reports wait until it is back";
        // The queue is kept; sendOne skips its ticks until tryConnect succeeds again.
        m_wasConnected = false;
        m_retry.start();
    });
}

void TReportSender::start()
{
    tryConnect();
    m_send.start();
}

void TReportSender::tryConnect()
{
    if (m_client.isConnected())
        return;
    // On success the retry timer stops. On failure it is started only if it is idle, so the "does
    // not answer" line is logged once per absence, not every second.
    if (m_client.connectToServer(m_serverName, 200)) {
        m_retry.stop();
        m_wasConnected = true;
        qCInfo(kvWatch) << "connected to the console;" << m_queue.size() << "reports waiting";
    } else if (!m_retry.isActive()) {
        qCInfo(kvWatch) << "the console does not answer yet; trying every" << RetryMs << "ms";
        m_retry.start();
    }
}

void TReportSender::fileAdded(int player, const QString& path)
{
    enqueue(Add, player, path);
}

void TReportSender::fileRemoved(int player, const QString& path)
{
    enqueue(Remove, player, path);
}

void TReportSender::enqueue(Operation operation, int player, const QString& path)
{
    const auto same = [&](const Report& r) { return r.player == player && r.path == path; };
    const auto waiting = std::find_if(m_queue.begin(), m_queue.end(), same);
    // Matched on player and path only. The same operation again is dropped. The opposite one
    // removes the waiting report and is not queued either: a waiting Add of player 0's a.wav, then
    // its Remove, leave neither.
    if (waiting != m_queue.end()) {
        if (waiting->operation == operation)
            return;
        // The file came and went (or went and came back) before the console heard of it.
        m_queue.erase(waiting);
        return;
    }
    // The oldest is dropped first, so the queue holds 100,000 reports at most.
    if (m_queue.size() >= MaxWaiting) {
        qCWarning(kvWatch) << "more than" << MaxWaiting
                           << "reports wait for the console; the oldest is dropped:"
                           << m_queue.front().path;
        m_queue.pop_front();
    }
    m_queue.push_back({operation, player, path});
}

void TReportSender::sendOne()
{
    if (m_queue.empty() || !m_client.isConnected())
        return;
    const Report& report = m_queue.front();
    const auto frame = LocalMessaging::copyDataFrame(report.operation, uint16_t(report.player),
                                                     report.path);
    // The report leaves the queue only after a successful send, so a failed one goes again at the
    // next tick, still first.
    if (!m_client.send(frame)) {
        qCWarning(kvWatch) << "could not send a report to the console; it is tried again";
        return;
    }
    qCInfo(kvWatch) << (report.operation == Add ? "added" : "removed") << "player"
                    << report.player + 1 << report.path;
    m_queue.pop_front();
}
