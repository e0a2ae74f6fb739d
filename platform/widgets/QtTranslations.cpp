/*
 * Installs Qt's Chinese translation once per process, trying the program's folder first and then
 * Qt's translations path. The static pointer makes later calls return true without loading again.
 */
#include "QtTranslations.h"

#include "Folders.h"
#include "WidgetsLog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallQtTranslations()
{
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString name = QStringLiteral("qtbase_zh_CN");
    for (const QString& folder : {ProgramDir() + QtTranslationsFolder,
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (translator->load(name, folder) && QCoreApplication::installTranslator(translator)) {
            installed = translator;
            return true;
        }
    }
    qCWarning(kvWidgets) << "Qt's Chinese translation" << name
                         << "is neither in the program folder's" << QtTranslationsFolder << "nor in"
                         << QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                         << "- Qt's own dialogs speak English";
    // installed stays null, so the next call tries both folders again.
    delete translator;
    return false;
}
