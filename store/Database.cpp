#include "Database.h"

#include "NameLookup.h"
#include "SchemaVersion.h"
#include "ServerConf.h"
#include "ServerProbe.h"
#include "StoreLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <poll.h>
#include <utility>

#include <libpq-fe.h>

namespace
{
constexpr int BusyTimeoutMs = 5000;

struct TTableHome {
    const char* name;
    const QString* file;
};
const TTableHome TableHomes[] = {
    {"EventLib", &ScheduleDatabase}, {"FileLib", &ScheduleDatabase},
    {"Timerlib", &ScheduleDatabase}, {"DayRule", &ScheduleDatabase},
    {"Operator", &OperatorDatabase},
};

QMutex& registryLock()
{
    static QMutex m;
    return m;
}

// One connection per database file and thread, shared by every table and query on it.
QHash<QString, std::weak_ptr<TConnection>>& registry()
{
    static QHash<QString, std::weak_ptr<TConnection>> r;
    return r;
}
} // namespace

struct TConnection {
    QString name;
    QString key; // in the registry
    QString path;
    QString connInfo; // a server's connection string, to connect again once lost
    bool server = false;
    bool lost = false;
    // The database files whose schema version this connection found to be this build's.
    QStringList schemaChecked;
    ~TConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        QMutexLocker lock(&registryLock());
        auto it = registry().find(key);
        if (it != registry().end() && it->expired())
            registry().erase(it);
    }
};

namespace
{
// The libpq connection under a server connection of Qt SQL.
PGconn* pgHandle(const TConnection& conn)
{
    const QVariant handle = QSqlDatabase::database(conn.name, false).driver()->handle();
    // The driver names the handle's type by libpq's struct.
    if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

// Whether libpq still counts a server connection as standing.
bool stands(const TConnection& conn)
{
    PGconn* pg = pgHandle(conn);
    return pg && PQstatus(pg) == CONNECTION_OK;
}

struct TAnswer {
    bool silent = false; // no answer in time
    QString failure;     // empty when the server answered
};

// SELECT 1 on pg, waiting at most timeoutMs for the answer.
TAnswer bareAnswer(PGconn* pg, int timeoutMs)
{
    const auto broke = [pg] {
        return TAnswer{false, QString::fromLocal8Bit(PQerrorMessage(pg)).trimmed()};
    };
    if (!PQsendQuery(pg, "SELECT 1"))
        return broke();
    const QDeadlineTimer deadline(timeoutMs);
    while (PQisBusy(pg)) {
        pollfd socket{PQsocket(pg), POLLIN, 0};
        const int ready = ::poll(&socket, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return {true, QStringLiteral("the server gave no answer within %1 ms").arg(timeoutMs)};
        if (ready < 0 || !PQconsumeInput(pg))
            return broke();
    }
    TAnswer answer;
    while (PGresult* result = PQgetResult(pg)) {
        if (PQresultStatus(result) != PGRES_TUPLES_OK)
            answer.failure = QString::fromLocal8Bit(PQresultErrorMessage(result)).trimmed();
        PQclear(result);
    }
    return answer;
}

// A broken connection leaves the registry; its holders open the database again. Called
// with the registry locked.
void markLost(const std::shared_ptr<TConnection>& conn);

// A unique connection name: a broken connection may still be held while its
// successor is made.
QString connectionName(const QString& key)
{
    static quint64 counter = 0;
    return key + "#" + QString::number(++counter);
}
} // namespace

void RaiseSqlError(const QString& doing, const QSqlError& error)
{
    bool ok = false;
    const uint32_t code = error.nativeErrorCode().toUInt(&ok);
    throw EDatabaseError(doing + ": " + error.text(), ok ? code : 0);
}

QString TDatabase::canonicalTableName(const QString& tableName)
{
    QString name = tableName.trimmed();
    if (name.endsWith(".db", Qt::CaseInsensitive))
        name.chop(3);
    for (const auto& home : TableHomes)
        if (name.compare(QLatin1String(home.name), Qt::CaseInsensitive) == 0)
            return QLatin1String(home.name);
    return {};
}

QString TDatabase::fileOfTable(const QString& tableName)
{
    const QString name = canonicalTableName(tableName);
    for (const auto& home : TableHomes)
        if (name == QLatin1String(home.name))
            return *home.file;
    return {};
}

TDatabase TDatabase::open(const QString& dataDir, const QString& file)
{
    const QString connInfo = ReadServerConnInfo(dataDir);
    const TDatabase db = connInfo.isEmpty() ? connect(dataDir, file, false) : openServer(connInfo);
    // Once per connection: a program never works on a schema that is not its own.
    if (!db.m_conn->schemaChecked.contains(file)) {
        CheckSchemaVersion(db, file);
        db.m_conn->schemaChecked.append(file);
    }
    return db;
}

TDatabase TDatabase::openLocal(const QString& dataDir, const QString& file)
{
    return connect(dataDir, file, false);
}

TDatabase TDatabase::openServer(const QString& connInfo)
{
    const QString key =
        QStringLiteral("kvstore:%1:server:%2").arg(quintptr(QThread::currentThread())).arg(connInfo);
    QMutexLocker lock(&registryLock());
    if (auto existing = registry().value(key).lock(); existing && !existing->lost) {
        if (stands(*existing))
            return TDatabase(existing);
        markLost(existing);
    }
    // Only a new connection needs the string as it may be shown.
    const QString shown = ConnInfoWithoutPassword(connInfo);
    // A server that did not answer is asked for by the prober; nobody here waits on it.
    QString awayReason;
    if (ServerProbe::Away(connInfo, &awayReason))
        throw EServerUnavailable("The database server " + shown +
                                 " cannot be reached (asked for again in the background): " +
                                 awayReason);

    TServerConnect parts = ServerConnectParts(connInfo);
    if (!parts.hostaddrGiven) {
        // libpq's own lookup of a name is bounded by no time limit.
        THostAddresses found;
        try {
            found = HostAddresses(parts.host, ServerConnectTimeoutS * 1000);
        } catch (const EServerUnavailable& e) {
            ServerProbe::Failed(connInfo, e.message());
            throw;
        }
        for (const QString& failure : found.failures)
            qCWarning(kvStore).noquote() << "Database server host left out:" << failure;
        if (!found.addresses.isEmpty()) {
            parts.host = found.hosts;
            parts.options += " hostaddr='" + found.addresses + "'";
        }
    }
    auto conn = std::make_shared<TConnection>();
    conn->key = key;
    conn->name = connectionName(key);
    conn->path = shown;
    conn->connInfo = connInfo;
    conn->server = true;
    QSqlError error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", conn->name);
        if (!db.isValid()) {
            lock.unlock();
            conn.reset();
            throw EDatabaseError("The PostgreSQL driver of Qt SQL is not installed");
        }
        db.setHostName(parts.host);
        db.setDatabaseName(parts.dbname);
        db.setUserName(parts.user);
        db.setPassword(parts.password);
        db.setConnectOptions(parts.options);
        if (!db.open())
            error = db.lastError();
    }
    if (error.isValid()) {
        ServerProbe::Failed(connInfo, error.text());
        lock.unlock();
        conn.reset();
        bool ok = false;
        const uint32_t code = error.nativeErrorCode().toUInt(&ok);
        throw EServerUnavailable("Cannot connect to the database server " + shown + ": " +
                                     error.text(),
                                 ok ? code : 0);
    }
    // The console's statements wait a few seconds at most, for a lock or in all, where
    // the connection string does not say otherwise: a write behind another client's open
    // transaction fails with its reason instead of holding the main thread.
    for (const auto& [setting, ms] : {std::pair{"statement_timeout", ServerStatementTimeoutMs},
                                      std::pair{"lock_timeout", ServerLockTimeoutMs}}) {
        if (parts.serverOptions.contains(QLatin1String(setting)))
            continue;
        QSqlQuery set(QSqlDatabase::database(conn->name, false));
        if (!set.exec(QStringLiteral("SET %1 = %2").arg(QLatin1String(setting)).arg(ms)))
            qCWarning(kvStore) << "Cannot set" << setting << "on" << shown << ":"
                               << set.lastError().text();
    }
    ServerProbe::Connected(connInfo);
    registry().insert(key, conn);
    return TDatabase(conn);
}

TDatabase TDatabase::create(const QString& dataDir, const QString& file)
{
    if (!QDir().mkpath(dataDir))
        throw EDatabaseError("Cannot create the data folder " + dataDir);
    return connect(dataDir, file, true);
}

TDatabase TDatabase::connect(const QString& dataDir, const QString& file, bool create)
{
    const QString path = QFileInfo(QDir(dataDir).filePath(file)).absoluteFilePath();
    const QString key =
        QStringLiteral("kvstore:%1:%2").arg(quintptr(QThread::currentThread())).arg(path);
    QMutexLocker lock(&registryLock());
    if (auto existing = registry().value(key).lock())
        return TDatabase(existing);
    if (!create && !QFileInfo(path).isFile())
        throw EDatabaseError("Database file missing: " + path);

    auto conn = std::make_shared<TConnection>();
    conn->key = key;
    conn->name = connectionName(key);
    conn->path = path;
    QSqlError error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", conn->name);
        // A URI with mode=rw never creates the file, even if it vanished just now.
        db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                           (create ? "?mode=rwc" : "?mode=rw"));
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
        if (!db.open()) {
            error = db.lastError();
        } else {
            QSqlQuery pragma(db);
            // Fails only on a read-only file, which then is read in its own journal mode.
            pragma.exec("PRAGMA journal_mode=WAL");
            // Not a database at all, or unreadable: found here rather than at the first query.
            if (!pragma.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(BusyTimeoutMs)) ||
                !pragma.exec("SELECT count(*) FROM sqlite_master"))
                error = pragma.lastError();
        }
    }
    if (error.isValid()) {
        lock.unlock();
        conn.reset();
        RaiseSqlError("Cannot open " + path, error);
    }
    registry().insert(key, conn);
    return TDatabase(conn);
}

TDatabase TDatabase::reconnected() const
{
    if (!m_conn || !m_conn->server || connectionStands())
        return *this;
    return openServer(m_conn->connInfo);
}

QSqlDatabase TDatabase::connection() const
{
    return m_conn ? QSqlDatabase::database(m_conn->name, false) : QSqlDatabase();
}

QString TDatabase::path() const
{
    return m_conn ? m_conn->path : QString();
}

bool TDatabase::isServer() const
{
    return m_conn && m_conn->server;
}

bool TDatabase::isLost() const
{
    return m_conn && m_conn->lost;
}

QString TDatabase::quoted(const QString& identifier) const
{
    const QString name = isServer() ? identifier.toLower() : identifier;
    return connection().driver()->escapeIdentifier(name, QSqlDriver::FieldName);
}

bool TDatabase::hasTable(const QString& canonicalName) const
{
    QSqlQuery q(connection());
    if (isServer())
        q.prepare("SELECT 1 FROM information_schema.tables "
                  "WHERE table_schema = current_schema() AND table_name = lower(?)");
    else
        q.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    q.addBindValue(canonicalName);
    if (!q.exec())
        raise("Cannot read the tables of " + path(), q.lastError());
    return q.next();
}

namespace
{
void markLost(const std::shared_ptr<TConnection>& conn)
{
    conn->lost = true;
    auto it = registry().find(conn->key);
    if (it != registry().end() && it->lock() == conn)
        registry().erase(it);
}
} // namespace

bool TDatabase::connectionStands() const
{
    if (!isServer())
        return isOpen();
    if (m_conn->lost)
        return false;
    if (stands(*m_conn))
        return true;
    QMutexLocker lock(&registryLock());
    markLost(m_conn);
    return false;
}

bool TDatabase::answers(int timeoutMs, QString* reason, QList<TServerNotice>* notices) const
{
    if (!isServer())
        return isOpen();
    if (m_conn->lost || !stands(*m_conn)) {
        if (reason)
            *reason = QStringLiteral("the connection broke");
        connectionStands(); // marks it lost
        return false;
    }
    PGconn* pg = pgHandle(*m_conn);
    const TAnswer answer = bareAnswer(pg, timeoutMs);
    while (PGnotify* notice = PQnotifies(pg)) {
        if (notices)
            notices->append({QString::fromUtf8(notice->relname),
                             QString::fromUtf8(notice->extra)});
        PQfreemem(notice);
    }
    if (answer.failure.isEmpty())
        return true;
    if (reason)
        *reason = answer.failure;
    // An error from a server that answers is no loss; silence or a break is.
    if (!answer.silent && stands(*m_conn))
        return true;
    QMutexLocker lock(&registryLock());
    markLost(m_conn);
    return false;
}

void TDatabase::raise(const QString& doing, const QSqlError& error) const
{
    if (isServer() && !m_conn->lost) {
        // A statement that failed on a connection that broke: the connection is
        // dropped, and whoever holds it opens the database again.
        connectionStands(); // marks a broken connection lost
    }
    if (isLost())
        throw EServerUnavailable(doing + ": the connection to the database server " + path() +
                                 " broke: " + error.text());
    RaiseSqlError(doing, error);
}

TTransaction::TTransaction(const TDatabase& db) : m_db(db)
{
    QSqlQuery q(m_db.connection());
    // SQLite: the write lock at once, so that a second writer waits here.
    if (!q.exec(m_db.isServer() ? "BEGIN" : "BEGIN IMMEDIATE"))
        m_db.raise("Cannot begin a transaction", q.lastError());
    m_open = true;
}

TTransaction::~TTransaction()
{
    if (m_open) {
        QSqlQuery q(m_db.connection());
        if (!q.exec("ROLLBACK") && !m_db.isLost())
            qCWarning(kvStore) << "A transaction could not be rolled back:" << q.lastError().text();
    }
}

void TTransaction::commit()
{
    QSqlQuery q(m_db.connection());
    if (!q.exec("COMMIT"))
        m_db.raise("Cannot commit", q.lastError());
    m_open = false;
}
