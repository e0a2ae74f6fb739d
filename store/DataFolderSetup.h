#pragma once
// The installation's step that makes the data folder: the folder, schedule.db and
// operator.db, and in them every table and index of the schema that is missing, and
// an older schema upgraded to this build's version (SchemaVersion.h); or the same on a
// PostgreSQL server. Rows are never touched unless an upgrade's step says so. The
// programs themselves never create or change tables.
#include "SchemaVersion.h"

#include <QStringList>

// Each database in one transaction. Raises EDatabaseError when a file cannot be created
// or a script fails (nothing of that database's upgrade is then kept), ESchemaVersion
// for a schema newer than this build's. Gives the database files that were created.
QStringList SetupDataFolder(const QString& dataDir);

// Creates on the server of a libpq connection string every table, index and trigger of
// both databases that is missing, and upgrades an older schema, in one transaction.
// Raises EDatabaseError (EServerUnavailable when the server cannot be reached).
void SetupServer(const QString& connInfo);
