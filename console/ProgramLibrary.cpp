#include "ProgramLibrary.h"

#include "ConsoleLog.h"

#include <QFileInfo>
#include <QLibrary>

QFunctionPointer ProgramLibraryExport(const QString& path, const char* exportName,
                                      const QString& what)
{
    if (!QFileInfo::exists(path)) {
        qCInfo(kvConsole).noquote() << "No" << what << path;
        return nullptr;
    }
    QLibrary library(path);
    if (!library.load()) {
        qCInfo(kvConsole).noquote() << "No" << what << ":" << library.errorString();
        return nullptr;
    }
    const QFunctionPointer fn = library.resolve(exportName);
    if (!fn) {
        qCWarning(kvConsole).noquote() << "The" << what << "has no export" << exportName;
        library.unload(); // nothing of it ran
    }
    return fn;
}
