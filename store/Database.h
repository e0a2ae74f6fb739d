#pragma once
// Connections to the databases of the data folder (schedule.db with the schedule tables,
// operator.db with the operators), opened in WAL mode with a busy timeout so that the
// console reads while the designer writes. A missing database file is a missing table:
// only the setup step creates files.
#include "KvError.h"

#include <QSqlDatabase>
#include <QString>
#include <memory>

// Raised by every failing operation of the table store; the code is SQLite's result code
// where there is one.
class EDatabaseError : public EKvError
{
public:
    using EKvError::EKvError;
};

inline const QString ScheduleDatabase = QStringLiteral("schedule.db");
inline const QString OperatorDatabase = QStringLiteral("operator.db");

struct TConnection;

class TDatabase
{
public:
    TDatabase() = default;

    // Opens dataDir/file; raises when the file is missing or cannot be opened.
    static TDatabase open(const QString& dataDir, const QString& file);
    // The setup step's open: creates the folder and the file where they are missing.
    static TDatabase create(const QString& dataDir, const QString& file);

    // The table's own spelling and its database file, for a table name as the programs
    // write it ("EventLib.db", "Timerlib.DB", "operator"); empty for an unknown table.
    static QString canonicalTableName(const QString& tableName);
    static QString fileOfTable(const QString& tableName);

    bool isOpen() const { return bool(m_conn); }
    QSqlDatabase connection() const;
    QString path() const;
    bool hasTable(const QString& canonicalName) const;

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
    QSqlDatabase m_db;
    bool m_open = false;
};

// Raises the error of a failed statement, naming what was being done.
[[noreturn]] void RaiseSqlError(const QString& doing, const class QSqlError& error);
