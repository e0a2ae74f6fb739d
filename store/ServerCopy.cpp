/*
 * Copies the local schedule and operator tables to a database server in one server transaction.
 * Every listed table is first checked to exist on the server and be empty; only then is each local
 * table opened, and its stored columns are inserted row by row through one prepared statement.
 * Each table's row count is written into the result through a member pointer, and the commit comes
 * after the last table.
 */
#include "ServerCopy.h"

#include "Database.h"
#include "Table.h"

#include <QSqlError>
#include <QSqlQuery>

namespace
{
// One copied table: its name, the local file that holds it, and the member of TServerCopyCounts
// that receives its row count.
struct TCopiedTable {
    const char* name;
    const QString* file;
    int TServerCopyCounts::*count;
};
const TCopiedTable CopiedTables[] = {
    {"EventLib", &ScheduleDatabase, &TServerCopyCounts::events},
    {"FileLib", &ScheduleDatabase, &TServerCopyCounts::files},
    {"Timerlib", &ScheduleDatabase, &TServerCopyCounts::entries},
    {"DayRule", &ScheduleDatabase, &TServerCopyCounts::dayRules},
    {"Operator", &OperatorDatabase, &TServerCopyCounts::operators},
};

// Raises through db when the count query fails or gives no row.
int rowCount(const TDatabase& db, const QString& table)
{
    QSqlQuery q(db.connection());
    if (!q.exec("SELECT count(*) FROM " + db.quoted(table)) || !q.next())
        db.raise("Cannot count the rows of " + table, q.lastError());
    return q.value(0).toInt();
}
} // namespace

TServerCopyCounts CopyLocalToServer(const QString& dataDir, const QString& connInfo)
{
    const TDatabase server = TDatabase::openServer(connInfo);
    TTransaction transaction(server);
    // All tables are checked before any row is written, so a refusal leaves the server untouched.
    for (const auto& t : CopiedTables) {
        if (!server.hasTable(t.name))
            throw EDatabaseError(QStringLiteral("The server has no table %1").arg(t.name));
        if (rowCount(server, t.name) > 0)
            throw EDatabaseError(
                QStringLiteral("The server's table %1 holds rows already: nothing was copied")
                    .arg(t.name));
    }
    TServerCopyCounts counts;
    for (const auto& t : CopiedTables) {
        // The rows in the order they were added, so that a table without a key keeps it.
        TTable source;
        source.open(TDatabase::openLocal(dataDir, *t.file), t.name);
        QStringList columns, marks;
        for (const TFieldDef& def : source.fieldDefs()) {
            // Calculated fields are not inserted; columns and marks stay the same length.
            if (def.calculated)
                continue;
            columns.append(server.quoted(def.name));
            marks.append("?");
        }
        QSqlQuery insert(server.connection());
        if (!insert.prepare("INSERT INTO " + server.quoted(t.name) + " (" + columns.join(", ") +
                            ") VALUES (" + marks.join(", ") + ")"))
            server.raise(QStringLiteral("Cannot copy %1").arg(t.name), insert.lastError());
        for (int row = 0; row < source.recordCount(); ++row) {
            for (int field = 0; field < columns.size(); ++field)
                insert.addBindValue(source.value(row, field));
            if (!insert.exec())
                server.raise(QStringLiteral("Cannot copy row %1 of %2").arg(row + 1).arg(t.name),
                             insert.lastError());
        }
        // Sets, for example, counts.events for EventLib.
        counts.*t.count = source.recordCount();
    }
    transaction.commit();
    return counts;
}
