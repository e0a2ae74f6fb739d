#pragma once
// The installation's step that makes the data folder: the folder, schedule.db and
// operator.db, and in them every table and index of the schema that is missing; or the
// same tables on a PostgreSQL server. Rows that exist are never touched. The programs
// themselves never create tables.
#include "FileTrust.h"

#include <QStringList>

// The folder is made with its mode (DataFolderModes.h: owner-only, or shared with the
// operators' group), and every database file and journal gets the mode of its files.
// Raises EDatabaseError when a file cannot be created or given its mode, or a script
// fails (nothing of that script is then kept). Gives the database files that were created.
QStringList SetupDataFolder(const QString& dataDir, const QString& group = OperatorsGroup());

// Creates on the server of a libpq connection string every table, index and trigger of
// both databases that is missing, in one transaction; rows that exist are never touched.
// Raises EDatabaseError (EServerUnavailable when the server cannot be reached).
void SetupServer(const QString& connInfo);

// The schema of one database file, as compiled into the program: for SQLite, or for
// a PostgreSQL server.
QString SchemaScript(const QString& databaseFile, bool server = false);
// The statements of a script, split at semicolons outside quotes and comments.
QStringList SqlStatements(const QString& script);
