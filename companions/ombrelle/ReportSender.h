#pragma once
// Sends the watcher's reports to the console as copy-data frames, one at a time at a
// pace the console can take beside its clock (a copy of 200 files arrives as 200 frames
// over some seconds, never as one block). Reports wait while the console is absent and
// go once it answers again; an add and a remove of the same file that are both still
// waiting cancel out. The console's program-exit message ends the watcher.
#include "LocalMessaging.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>

class TReportSender : public QObject
{
    Q_OBJECT
public:
    explicit TReportSender(const QString& serverName = LocalMessaging::serverName(),
                           QObject* parent = nullptr);

    static constexpr int DefaultFrameIntervalMs = 50;
    static constexpr int RetryMs = 1000;
    // Reports held while the console is absent; beyond this the oldest are dropped.
    static constexpr size_t MaxWaiting = 100000;
    void setFrameIntervalMs(int ms) { m_send.setInterval(ms); }

    void start();
    void fileAdded(int player, const QString& path);
    void fileRemoved(int player, const QString& path);
    size_t waiting() const { return m_queue.size(); }

signals:
    void exitRequested();

private:
    enum Operation : uint16_t { Add = 0, Remove = 1 };
    struct Report {
        Operation operation;
        int player;
        QString path;
    };
    void enqueue(Operation operation, int player, const QString& path);
    void tryConnect();
    void sendOne();

    const QString m_serverName;
    TLocalMessageClient m_client;
    std::deque<Report> m_queue;
    QTimer m_send;
    QTimer m_retry;
    bool m_wasConnected = false;
};
