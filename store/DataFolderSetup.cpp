#include "DataFolderSetup.h"

#include "DataFolderModes.h"
#include "Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

static void initStoreResources()
{
    Q_INIT_RESOURCE(store);
}

QString SchemaScript(const QString& databaseFile, bool server)
{
    initStoreResources();
    QFile file(QStringLiteral(":/store/sql/") + (server ? "server/" : "") +
               QFileInfo(databaseFile).completeBaseName() + ".sql");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList SqlStatements(const QString& script)
{
    QStringList statements;
    QString current;
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (c == '-' && i + 1 < n && script[i + 1] == '-') {
            const qsizetype end = script.indexOf('\n', i);
            i = end < 0 ? n : end;
            current += '\n';
        } else if (c == '\'' || c == '"') {
            qsizetype end = script.indexOf(c, i + 1);
            end = end < 0 ? n - 1 : end;
            current += script.mid(i, end - i + 1);
            i = end;
        } else if (c == ';') {
            if (!current.trimmed().isEmpty())
                statements.append(current.trimmed());
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty())
        statements.append(current.trimmed());
    return statements;
}

namespace
{
void runScript(const TDatabase& db, const QString& script)
{
    for (const QString& statement : SqlStatements(script)) {
        QSqlQuery q(db.connection());
        if (!q.exec(statement))
            db.raise("Cannot set up " + db.path(), q.lastError());
    }
}
} // namespace

void SetupServer(const QString& connInfo)
{
    const TDatabase db = TDatabase::openServer(connInfo);
    TTransaction transaction(db);
    for (const QString& file : {ScheduleDatabase, OperatorDatabase}) {
        const QString script = SchemaScript(file, true);
        if (script.isEmpty())
            throw EDatabaseError("No server schema for " + file);
        runScript(db, script);
    }
    transaction.commit();
}

QStringList SetupDataFolder(const QString& dataDir, const QString& group)
{
    MakeDataFolder(dataDir, group);
    QStringList created;
    for (const QString& file : {ScheduleDatabase, OperatorDatabase}) {
        const QString script = SchemaScript(file);
        if (script.isEmpty())
            throw EDatabaseError("No schema for " + file);
        const bool existed = QFileInfo(QDir(dataDir).filePath(file)).exists();
        const TDatabase db = TDatabase::create(dataDir, file);
        TTransaction transaction(db);
        runScript(db, script);
        transaction.commit();
        if (!existed)
            created.append(db.path());
    }
    // The new files as private as the folder (SQLite makes them readable by all).
    SetDataFolderModes(dataDir, group);
    return created;
}
