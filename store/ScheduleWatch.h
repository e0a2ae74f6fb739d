#pragma once
// Tells a console when the schedule on its database server changes, whoever changed it,
// and when the server goes away and comes back. The server announces every committed
// change of the schedule tables (a trigger); the watch listens on the thread's server
// connection, asks the server once a second whether it is still there, and connects
// again by itself once the store's prober heard the server (ServerProbe.h), never
// waiting on a server that is away. For a data folder without a server it does nothing.
#include "Database.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class TScheduleWatch : public QObject
{
    Q_OBJECT
public:
    // The announcements of a burst of changes are told once, this long after the last,
    // but at most LongestSettleMs after the first.
    static constexpr int SettleMs = 250;
    static constexpr int LongestSettleMs = 1000;
    static constexpr int CheckMs = 1000;

    explicit TScheduleWatch(QObject* parent = nullptr);
    ~TScheduleWatch() override;

    // Starts watching the server of dataDir's server.conf; false (and no watching) when
    // the folder has none. A server that cannot be reached now is reported as lost and
    // asked for again.
    bool start(const QString& dataDir);
    void stop();
    bool watching() const { return m_check.isActive(); }
    // False while the server is away.
    bool serverReachable() const { return m_reachable; }

signals:
    void scheduleChanged();
    void serverLost(const QString& reason);
    void serverRegained();

private:
    void check();
    bool subscribe();
    void drop();
    void notified(const QString& channel, const QString& payload);
    void setLost(const QString& reason);

    QString m_connInfo;
    QString m_shown;
    QString m_schema; // where the watched schedule's tables are
    TDatabase m_db;
    QTimer m_check;
    QTimer m_settle;
    QElapsedTimer m_burst; // since the first notice of the burst being settled
    bool m_reachable = true;
};
