#pragma once
// Moving an installation's tables to a database server: the schedule and the operators
// of the data folder's SQLite files copied to a server whose tables are empty.
#include <QString>

struct TServerCopyCounts {
    int events = 0;
    int files = 0;
    int entries = 0;
    int dayRules = 0;
    int operators = 0;
};

// Copies every row of dataDir's schedule.db and operator.db to the server of connInfo,
// in one transaction: all rows or none. Raises EDatabaseError when a table of the server
// holds rows already (nothing is copied then), or a file or the server cannot be read.
TServerCopyCounts CopyLocalToServer(const QString& dataDir, const QString& connInfo);
