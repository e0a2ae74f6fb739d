#pragma once
// The installation's step that makes the data folder: the folder, schedule.db and
// operator.db, and in them every table and index of the schema that is missing. Rows
// that exist are never touched. The programs themselves never create tables.
#include <QStringList>

// Raises EDatabaseError when a file cannot be created or a script fails (nothing of that
// script is then kept). Gives the database files that were created.
QStringList SetupDataFolder(const QString& dataDir);

// The schema of one database file, as compiled into the program.
QString SchemaScript(const QString& databaseFile);
// The statements of a script, split at semicolons outside quotes and comments.
QStringList SqlStatements(const QString& script);
