#pragma once
// A query over one database of the data folder: SQL that SQLite and PostgreSQL read
// alike (names unquoted, no back end's own words), with named parameters (":_EventID")
// that are set as text or integer and always bound. Opening
// reads the whole result, so that no read stays open on the database while the rows
// are used.
#include "DataSet.h"
#include "Database.h"

#include <QHash>
#include <memory>

class QSqlQuery;

class TQuery : public TDataSet
{
    Q_OBJECT
public:
    explicit TQuery(const QString& dataDir = QString(),
                    const QString& databaseFile = ScheduleDatabase, QObject* parent = nullptr);
    ~TQuery() override;

    // The data folder and the database file in it that the SQL reads.
    void setDatabaseName(const QString& dataDir);
    void setDatabaseFile(const QString& file);
    const QString& databaseName() const { return m_dataDir; }

    // Closes the query and forgets the parameter values.
    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }
    // Parameter names are written without the colon and matched without regard to case;
    // raises for a name the SQL does not have.
    void setParam(const QString& name, const QString& value);
    void setParam(const QString& name, int value);

    // Raises when the database or a table is missing or the SQL is wrong.
    void prepare();
    // Runs a SELECT and reads its rows; raises on failure or an unset parameter.
    void open();
    // Runs a statement that returns no rows; gives the number of rows it changed.
    int execSql();
    void close();

private:
    void bindAndRun();
    void setParamValue(const QString& name, const QVariant& value);

    QString m_dataDir;
    QString m_file;
    QString m_sql;
    QStringList m_paramNames;          // as written in the SQL, each once
    QHash<QString, QVariant> m_params; // by lower-case name
    TDatabase m_db;
    std::unique_ptr<QSqlQuery> m_query; // prepared statement; released before m_db
};
