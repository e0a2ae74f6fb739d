/*
 * Brings both databases to this build's schema. On a server both upgrades share one transaction.
 * In a data folder each file gets its own connection and transaction, and only the files that were
 * newly made are reported.
 */
#include "DataFolderSetup.h"

#include "Database.h"
#include "SchemaVersion.h"

#include <QDir>
#include <QFileInfo>

void SetupServer(const QString& connInfo)
{
    const TDatabase db = TDatabase::openServer(connInfo);
    TTransaction transaction(db);
    for (const QString& file : {ScheduleDatabase, OperatorDatabase})
        UpgradeSchema(db, file);
    transaction.commit();
}

QStringList SetupDataFolder(const QString& dataDir)
{
    QStringList created;
    for (const QString& file : {ScheduleDatabase, OperatorDatabase}) {
        // Checked before create, because create makes the file and it would then always exist.
        const bool existed = QFileInfo(QDir(dataDir).filePath(file)).exists();
        const TDatabase db = TDatabase::create(dataDir, file);
        TTransaction transaction(db);
        UpgradeSchema(db, file);
        transaction.commit();
        if (!existed)
            created.append(db.path());
    }
    return created;
}
