#pragma once
// The libraries the console loads from its program folder (the designer, the accounts
// dialogs, the key-blocking libraries, the tool plug-ins). Before one is loaded, it and
// every folder above it are checked: a library that another user may replace is
// refused (FileTrust.h), as its code would run as the operator. A library is loaded in
// full: every symbol it needs is resolved at once, so that one missing is a refusal
// here and not the end of the console at its first call. Once loaded it stays loaded:
// its constructors have run, Qt may still hold events and type information that point
// into a widgets library, and unloading it under them crashes the console; the next
// load finds the same library.
#include <QFunctionPointer>
#include <QString>

#include <memory>

class QLibrary;

// The library at `path`, loaded, or nullptr when it is missing, refused or cannot be
// loaded; the cause is logged, naming the library as `what`. Destroying the handle
// leaves the library loaded.
std::unique_ptr<QLibrary> LoadProgramLibrary(const QString& path, const QString& what);

// The export of the library at `path`, or nullptr when the library is not loaded (as
// above) or lacks the export; the cause is logged, naming the library as `what`.
QFunctionPointer ProgramLibraryExport(const QString& path, const char* exportName,
                                      const QString& what);
