#pragma once
// Connections to the databases of the data folder (schedule.db with the schedule tables,
// operator.db with the operators), opened in WAL mode with a busy timeout so that the
// console reads while the designer writes. A missing database file is a missing table:
// only the setup step creates files.
//
// When the data folder holds server.conf, the same tables live on a PostgreSQL server
// instead (both "files" in the one server database): open() connects there, and
// everything above the store stays unaware of it. A server connection that breaks is
// dropped, and the next open() makes a new one; a server that could not be connected to
// counts as away until the store's prober hears from it (ServerProbe.h), and open()
// raises at once meanwhile.
#include "KvError.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>

// Raised by every failing operation of the table store; the code is SQLite's result code
// where there is one.
class EDatabaseError : public EKvError
{
public:
    using EKvError::EKvError;
};

// The database server named in server.conf cannot be reached, or its connection broke.
class EServerUnavailable : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

inline const QString ScheduleDatabase = QStringLiteral("schedule.db");
inline const QString OperatorDatabase = QStringLiteral("operator.db");

struct TConnection;

// A notification from a database server: its channel and the payload it carries.
struct TServerNotice {
    QString channel;
    QString payload;
};

class TDatabase
{
public:
    TDatabase() = default;

    // Opens the tables of `file` for dataDir: on the server of dataDir/server.conf when
    // there is one, else dataDir/file; raises when the file is missing or cannot be
    // opened (EServerUnavailable when the server cannot be reached), and ESchemaVersion
    // when its schema is not this build's version (checked once per connection). The
    // door of the programs; the setup's and the tools' opens below check nothing.
    static TDatabase open(const QString& dataDir, const QString& file);
    // dataDir/file itself, whether or not a server is configured.
    static TDatabase openLocal(const QString& dataDir, const QString& file);
    // The setup step's open: creates the folder and the file where they are missing.
    static TDatabase create(const QString& dataDir, const QString& file);
    // The server of a libpq connection string (kept for this thread, as files are).
    static TDatabase openServer(const QString& connInfo);

    // The table's own spelling and its database file, for a table name as the programs
    // write it ("EventLib.db", "Timerlib.DB", "operator"); empty for an unknown table.
    static QString canonicalTableName(const QString& tableName);
    static QString fileOfTable(const QString& tableName);

    bool isOpen() const { return bool(m_conn); }
    QSqlDatabase connection() const;
    // The file's path, or for a server its connection string without a password.
    QString path() const;
    bool hasTable(const QString& canonicalName) const;
    // True for a PostgreSQL server.
    bool isServer() const;
    // True once the server's connection broke: a holder opens the database again.
    bool isLost() const;
    // This database, or for a server whose connection broke a new connection to it
    // (EServerUnavailable while it does not answer).
    TDatabase reconnected() const;
    // For a server: whether its connection still stands as far as the client knows
    // (a server gone quiet is found only by a statement); a broken one is marked lost.
    bool connectionStands() const;
    // For a server: asks it for an answer (SELECT 1) and waits at most timeoutMs, its
    // socket polled, so that a server that stopped answering (its host cut off, its
    // process stopped) holds the caller no longer; a connection that gives no answer
    // in time is marked lost, with the reason. The notifications that came in meanwhile
    // go to notices (they would wait unseen otherwise). True for a file.
    bool answers(int timeoutMs, QString* reason = nullptr,
                 QList<TServerNotice>* notices = nullptr) const;
    // How the SQL of this back end spells a table or field name the store knows
    // (PostgreSQL folds names to lower case), quoted.
    QString quoted(const QString& identifier) const;

    // Raises the error of a failed statement on this database; a broken server
    // connection is dropped and EServerUnavailable raised.
    [[noreturn]] void raise(const QString& doing, const class QSqlError& error) const;

private:
    explicit TDatabase(std::shared_ptr<TConnection> conn) : m_conn(std::move(conn)) {}
    static TDatabase connect(const QString& dataDir, const QString& file, bool create);

    std::shared_ptr<TConnection> m_conn;
};

// A write transaction, begun at once (so that a second writer waits at the start rather
// than failing half-way) and rolled back unless committed.
class TTransaction
{
public:
    explicit TTransaction(const TDatabase& db);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;
    void commit();

private:
    TDatabase m_db;
    bool m_open = false;
};

// Raises the error of a failed statement, naming what was being done.
[[noreturn]] void RaiseSqlError(const QString& doing, const class QSqlError& error);
