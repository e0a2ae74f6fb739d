#pragma once
// The schema's versions. Each database (schedule.db, operator.db, and the same two on a
// database server) records the version of its schema: SQLite in its header's
// user_version, a server in its table SchemaVersion (one row per database). A database
// that records none but holds its first table is version 1, the schema as it was before
// versions were recorded.
//
// Version 1 is made by the database's script (store/sql/<base>.sql, for a server
// store/sql/server/<base>.sql); every later version by one step file of each back end,
// store/sql/<base>/NNN-what.sql and store/sql/server/<base>/NNN-what.sql, listed in
// store.qrc. The version this build reads and writes is the number of its last step:
// a table added or a column widened is one more pair of numbered files.
//
// Programs check the version when they open a database (TDatabase::open) and refuse
// one that is older (run the setup) or newer (made by a newer build) without changing
// it; only the setup upgrades (UpgradeSchema).
#include "Database.h"

#include <QList>
#include <QString>
#include <QStringList>

// A database whose schema version is not this build's. The message is for the operator.
class ESchemaVersion : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// One step of a database's schema: the scripts that make `version` from the one before.
struct TSchemaStep {
    int version = 0;
    QString local;  // SQLite
    QString server; // PostgreSQL
};

// The version of databaseFile's schema this build reads and writes.
int CurrentSchemaVersion(const QString& databaseFile);
// The steps from version 2 on, in order. Raises EDatabaseError when the step files of
// the two back ends do not match (a number missing or only one back end's file).
QList<TSchemaStep> SchemaSteps(const QString& databaseFile);

// The version db records for databaseFile; 0 when it holds none of its tables.
int StoredSchemaVersion(const TDatabase& db, const QString& databaseFile);
// Raises ESchemaVersion when db's schema of databaseFile is older or newer than this
// build's; an empty database (version 0) passes, its tables are simply missing.
void CheckSchemaVersion(const TDatabase& db, const QString& databaseFile);
// Brings db's schema of databaseFile to this build's version within the caller's
// transaction: the first script where the version is 0 or 1 (it makes what is missing
// of version 1), then each later step in turn, recording each version reached. Rows are
// touched only where a step says so. Raises ESchemaVersion for a newer schema, and
// EDatabaseError when a statement fails. Gives the version found.
int UpgradeSchema(const TDatabase& db, const QString& databaseFile);

// The script that makes version 1 of one database file, as compiled into the program:
// for SQLite, or for a PostgreSQL server.
QString SchemaScript(const QString& databaseFile, bool server = false);
// The statements of a script, split at semicolons outside quotes and comments.
QStringList SqlStatements(const QString& script);

// Tests: one more step for a database after this build's own, as long as the object
// lives, so that a database of this build's version counts as one version older.
class TExtraSchemaStep
{
public:
    TExtraSchemaStep(const QString& databaseFile, const QString& local, const QString& server);
    ~TExtraSchemaStep();
    TExtraSchemaStep(const TExtraSchemaStep&) = delete;
    TExtraSchemaStep& operator=(const TExtraSchemaStep&) = delete;

private:
    QString m_file;
};
