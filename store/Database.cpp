#include "Database.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>

namespace
{
constexpr int BusyTimeoutMs = 5000;

struct TTableHome {
    const char* name;
    const QString* file;
};
const TTableHome TableHomes[] = {
    {"EventLib", &ScheduleDatabase},
    {"FileLib", &ScheduleDatabase},
    {"Timerlib", &ScheduleDatabase},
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
    QString path;
    ~TConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        QMutexLocker lock(&registryLock());
        auto it = registry().find(name);
        if (it != registry().end() && it->expired())
            registry().erase(it);
    }
};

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
    return connect(dataDir, file, false);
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
    const QString name =
        QStringLiteral("kvstore:%1:%2").arg(quintptr(QThread::currentThread())).arg(path);
    QMutexLocker lock(&registryLock());
    if (auto existing = registry().value(name).lock())
        return TDatabase(existing);
    if (!create && !QFileInfo(path).isFile())
        throw EDatabaseError("Database file missing: " + path);

    auto conn = std::make_shared<TConnection>();
    conn->name = name;
    conn->path = path;
    QSqlError error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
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
    registry().insert(name, conn);
    return TDatabase(conn);
}

QSqlDatabase TDatabase::connection() const
{
    return m_conn ? QSqlDatabase::database(m_conn->name, false) : QSqlDatabase();
}

QString TDatabase::path() const
{
    return m_conn ? m_conn->path : QString();
}

bool TDatabase::hasTable(const QString& canonicalName) const
{
    QSqlQuery q(connection());
    q.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    q.addBindValue(canonicalName);
    if (!q.exec())
        RaiseSqlError("Cannot read the tables of " + path(), q.lastError());
    return q.next();
}

TTransaction::TTransaction(const TDatabase& db) : m_db(db.connection())
{
    QSqlQuery q(m_db);
    if (!q.exec("BEGIN IMMEDIATE"))
        RaiseSqlError("Cannot begin a transaction", q.lastError());
    m_open = true;
}

TTransaction::~TTransaction()
{
    if (m_open) {
        QSqlQuery q(m_db);
        q.exec("ROLLBACK");
    }
}

void TTransaction::commit()
{
    QSqlQuery q(m_db);
    if (!q.exec("COMMIT"))
        RaiseSqlError("Cannot commit", q.lastError());
    m_open = false;
}
