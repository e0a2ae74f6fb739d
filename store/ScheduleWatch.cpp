#include "ScheduleWatch.h"

#include "ServerConf.h"
#include "ServerProbe.h"
#include "StoreLog.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace
{
const QString Channel = QStringLiteral("kelmarvoxen_schedule");
}

TScheduleWatch::TScheduleWatch(QObject* parent) : QObject(parent)
{
    m_check.setInterval(CheckMs);
    connect(&m_check, &QTimer::timeout, this, &TScheduleWatch::check);
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &TScheduleWatch::scheduleChanged);
}

TScheduleWatch::~TScheduleWatch()
{
    stop();
}

bool TScheduleWatch::start(const QString& dataDir)
{
    stop();
    try {
        m_connInfo = ReadServerConnInfo(dataDir);
    } catch (const EKvError& e) {
        qCWarning(kvStore) << "The schedule is not watched:" << e.message();
        return false;
    }
    if (m_connInfo.isEmpty())
        return false;
    m_shown = ConnInfoWithoutPassword(m_connInfo);
    m_reachable = true;
    m_check.start();
    subscribe(); // a server away is told by it
    return true;
}

void TScheduleWatch::stop()
{
    m_check.stop();
    m_settle.stop();
    drop();
}

void TScheduleWatch::drop()
{
    if (!m_db.isOpen())
        return;
    QSqlDriver* driver = m_db.connection().driver();
    if (driver) {
        disconnect(driver, nullptr, this, nullptr);
        // A lost connection is not asked for anything: a server that stopped answering
        // would hold the UNLISTEN for ever.
        if (!m_db.isLost() && driver->subscribedToNotifications().contains(Channel))
            driver->unsubscribeFromNotification(Channel);
    }
    m_db = TDatabase();
}

bool TScheduleWatch::subscribe()
{
    drop();
    try {
        m_db = TDatabase::openServer(m_connInfo);
    } catch (const EKvError& e) {
        setLost(e.message());
        return false;
    }
    QSqlDriver* driver = m_db.connection().driver();
    if (!driver->subscribeToNotification(Channel)) {
        const QString reason = driver->lastError().text();
        drop();
        setLost("Cannot listen to the schedule's changes: " + reason);
        return false;
    }
    // The tables are made where the connection's search path puts them first.
    QSqlQuery schema(m_db.connection());
    if (!schema.exec("SELECT current_schema()") || !schema.next()) {
        const QString reason = schema.lastError().text();
        drop();
        setLost("Cannot read the schedule's schema: " + reason);
        return false;
    }
    m_schema = schema.value(0).toString();
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString& name, QSqlDriver::NotificationSource, const QVariant& payload) {
                notified(name, payload.toString());
            });
    return true;
}

void TScheduleWatch::notified(const QString& channel, const QString& payload)
{
    // "schema.table"; table names hold no dot, schema names may.
    if (channel != Channel || payload.left(payload.lastIndexOf('.')) != m_schema)
        return;
    // Each notice puts the reload back to SettleMs after it, but never further than
    // LongestSettleMs after the first of the burst: a busy writer cannot hold it off.
    if (!m_settle.isActive())
        m_burst.start();
    const qint64 left = LongestSettleMs - m_burst.elapsed();
    m_settle.start(int(qBound(qint64(0), left, qint64(SettleMs))));
}

void TScheduleWatch::setLost(const QString& reason)
{
    if (!m_reachable)
        return;
    m_reachable = false;
    qCWarning(kvStore) << "The database server" << m_shown << "cannot be reached:" << reason;
    emit serverLost(reason);
}

void TScheduleWatch::check()
{
    // A watch that is subscribed was reachable when it subscribed.
    if (m_db.isOpen()) {
        // Bounded: a server that stopped answering holds the main thread no longer
        // than a connection attempt would.
        QString reason;
        QList<TServerNotice> notices;
        const bool answered = m_db.answers(ServerConnectTimeoutS * 1000, &reason, &notices);
        for (const TServerNotice& notice : notices)
            notified(notice.channel, notice.payload);
        if (answered)
            return; // an error from a server that is there is no loss
        setLost(reason);
        // The store's prober asks for the server from now on: connecting here again at
        // once would hold the main thread up to the time limit if its host vanished.
        ServerProbe::Failed(m_connInfo, reason);
    }
    // Away: the connection is made again once the prober heard the server (until then
    // the attempt costs nothing), and every change missed meanwhile counts as one.
    if (subscribe()) {
        m_reachable = true;
        qCInfo(kvStore) << "The database server" << m_shown << "is back";
        emit serverRegained();
        m_burst.start();
        m_settle.start(SettleMs);
    }
}
