#pragma once
// The libraries the console calls by an export (the designer, the accounts dialogs, the
// tool plug-ins): loaded for the call and left mapped afterwards. Qt may still hold
// events and type information that point into a widgets library, and unloading it under
// them crashes the console; the next load finds the same library, and nothing of one
// call's windows survives into the next.
#include <QFunctionPointer>
#include <QString>

// The export of the library at `path`, or nullptr when the library is missing, cannot be
// loaded or lacks the export; the cause is logged, naming the library as `what`.
QFunctionPointer ProgramLibraryExport(const QString& path, const char* exportName,
                                      const QString& what);
