/*
 * Loads libraries from the program folder only after they exist and pass the trust check,
 * resolving all their symbols at load; ProgramLibraryExport builds on LoadProgramLibrary to fetch
 * one export. Each failure is logged and gives nullptr.
 */
#include "ProgramLibrary.h"

#include "ConsoleLog.h"
#include "FileTrust.h"

#include <QFileInfo>
#include <QLibrary>

std::unique_ptr<QLibrary> LoadProgramLibrary(const QString& path, const QString& what)
{
    // A missing library is only logged as information, not a warning.
    if (!QFileInfo::exists(path)) {
        qCInfo(kvConsole).noquote() << "No" << what << path;
        return nullptr;
    }
    // The trust check comes before any load, so a refused library's code never runs.
    if (const QString reason = UntrustedPathReason(path); !reason.isEmpty()) {
        qCWarning(kvConsole).noquote()
            << "The" << what << path << "is refused: another user may change it:" << reason;
        return nullptr;
    }
    auto library = std::make_unique<QLibrary>(path);
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library->load()) {
        qCWarning(kvConsole).noquote()
            << "The" << what << "is not loaded:" << library->errorString();
        return nullptr;
    }
    return library;
}

QFunctionPointer ProgramLibraryExport(const QString& path, const char* exportName,
                                      const QString& what)
{
    // The handle is destroyed when this function returns, but QLibrary's destructor does not
    // unload, so the returned pointer stays usable.
    const std::unique_ptr<QLibrary> library = LoadProgramLibrary(path, what);
    if (!library)
        return nullptr;
    const QFunctionPointer fn = library->resolve(exportName);
    if (!fn)
        qCWarning(kvConsole).noquote() << "The" << what << "has no export" << exportName;
    return fn;
}
