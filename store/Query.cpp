/*
 * Runs SQL on one database connection, keeping the prepared statement for reuse while the SQL,
 * folder and file stay the same; changing any of these drops the statement. Parameter names are
 * scanned once in setSql, values are kept by lower-case name, and bindAndRun binds them all after
 * prepare has connected and prepared as needed. open copies every row into the data set and
 * finishes the statement before the rows are used, while execSql only reports the changed row
 * count.
 */
#include "Query.h"

#include "StoreLog.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace
{
bool isNameStart(QChar c)
{
    return c.isLetter() || c == '_';
}

// The names of the named parameters of a statement, each once, in order; quoted texts,
// quoted names and comments are skipped.
QStringList parameterNames(const QString& sql)
{
    QStringList names;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == '\'' || c == '"' || c == '`') {
            const qsizetype end = sql.indexOf(c, i + 1);
            i = end < 0 ? n : end;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const qsizetype end = sql.indexOf('\n', i);
            i = end < 0 ? n : end;
        } else if (c == ':' && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == '_'))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            if (!names.contains(name, Qt::CaseInsensitive))
                names.append(name);
            // j is the first character after the name, and the loop's ++i resumes exactly there.
            i = j - 1;
        }
    }
    return names;
}
} // namespace

TQuery::TQuery(const QString& dataDir, const QString& databaseFile, QObject* parent)
    : TDataSet(parent), m_dataDir(dataDir), m_file(databaseFile)
{
}

TQuery::~TQuery() = default;

void TQuery::setDatabaseName(const QString& dataDir)
{
    if (dataDir == m_dataDir)
        return;
    // The statement belongs to the old connection, so it is released before m_db is replaced.
    close();
    m_query.reset();
    m_db = TDatabase();
    m_dataDir = dataDir;
}

void TQuery::setDatabaseFile(const QString& file)
{
    if (file == m_file)
        return;
    close();
    m_query.reset();
    m_db = TDatabase();
    m_file = file;
}

void TQuery::setSql(const QString& sql)
{
    // Closing and clearing the values happen even for unchanged SQL, so no value carries over from
    // an earlier run.
    close();
    m_params.clear();
    if (sql == m_sql)
        return; // the prepared statement still serves
    m_query.reset();
    m_sql = sql;
    m_paramNames = parameterNames(sql);
}

void TQuery::setParamValue(const QString& name, const QVariant& value)
{
    if (!m_paramNames.contains(name, Qt::CaseInsensitive))
        throw EDatabaseError("Parameter '" + name + "' not found");
    m_params.insert(name.toLower(), value);
}

void TQuery::setParam(const QString& name, const QString& value)
{
    setParamValue(name, value);
}

void TQuery::setParam(const QString& name, int value)
{
    setParamValue(name, value);
}

void TQuery::prepare()
{
    // A broken connection drops the statement along with it, and the connection is opened again
    // below.
    if (m_db.isOpen() && !m_db.connectionStands()) {
        // The server's connection broke: the next use connects again.
        m_query.reset();
        m_db = TDatabase();
    }
    if (m_query)
        return;
    if (!m_db.isOpen())
        m_db = TDatabase::open(m_dataDir, m_file);
    auto query = std::make_unique<QSqlQuery>(m_db.connection());
    // Forward-only, because open reads the rows once, in order.
    query->setForwardOnly(true);
    if (!query->prepare(m_sql))
        m_db.raise("Cannot prepare the query", query->lastError());
    m_query = std::move(query);
}

void TQuery::bindAndRun()
{
    prepare();
    // Every name in the SQL must have a value, bound under the spelling the SQL uses.
    for (const QString& name : m_paramNames) {
        const auto it = m_params.constFind(name.toLower());
        if (it == m_params.constEnd())
            throw EDatabaseError("No value for parameter '" + name + "'");
        m_query->bindValue(":" + name, *it);
    }
    if (!m_query->exec()) {
        const QSqlError error = m_query->lastError();
        // finish releases the statement's result before raise throws.
        m_query->finish();
        m_db.raise("Query failed", error);
    }
}

void TQuery::open()
{
    close();
    try {
        bindAndRun();
    } catch (const EServerUnavailable& e) {
        // A server that restarted meanwhile is found by the first statement on the old
        // connection: a read is tried once more on a new one.
        if (!m_db.isLost())
            throw;
        qCInfo(kvStore) << "Reading again on a new connection:" << e.message();
        bindAndRun();
    }
    const QSqlRecord record = m_query->record();
    QList<TFieldDef> defs;
    for (int i = 0; i < record.count(); ++i) {
        TFieldDef def;
        def.name = record.fieldName(i);
        defs.append(def);
    }
    QList<QVariantList> rows;
    while (m_query->next()) {
        QVariantList row;
        row.reserve(defs.size());
        for (int i = 0; i < defs.size(); ++i)
            row.append(m_query->value(i));
        rows.append(std::move(row));
    }
    // After next() stops, lastError tells a read error apart from the end of the rows.
    const QSqlError error = m_query->lastError();
    m_query->finish();
    if (error.isValid())
        m_db.raise("Query failed", error);
    setFieldDefs(defs);
    m_state = TDataSetState::Browse;
    setRows(std::move(rows), 0);
    notifyCurrent();
}

int TQuery::execSql()
{
    close();
    bindAndRun();
    // Read before finish, which releases the statement's result.
    const int changed = m_query->numRowsAffected();
    m_query->finish();
    return changed;
}

void TQuery::close()
{
    // An inactive query is not cleared and not notified again.
    if (!active())
        return;
    m_state = TDataSetState::Inactive;
    clearRows();
    notifyCurrent();
}
