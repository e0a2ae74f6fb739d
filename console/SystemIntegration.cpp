#include "SystemIntegration.h"

#include "CommUtils.h"
#include "ConsoleLog.h"
#include "ProgramLibrary.h"
#include "WholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

namespace
{
const QString StartupEntryName = QStringLiteral("Velmoran系统");

// A value of a desktop entry holds no line break, and "\" starts an escape in it.
QString entryValue(const QString& text)
{
    QString value = text;
    value.replace('\\', "\\\\").replace('\n', "\\n").replace('\r', "\\r").replace('\t', "\\t");
    return value;
}

// A program path as one quoted argument of the entry's Exec key: inside the quotes
// '"', '`', '$' and '\' are escaped with '\', and '%' is doubled as field codes use it.
QString execArgument(const QString& path)
{
    QString quoted;
    for (const QChar c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return '"' + quoted + '"';
}

QString withoutTrailingSlash(QString dir)
{
    while (dir.size() > 1 && dir.endsWith('/'))
        dir.chop(1);
    return dir;
}

// One companion library of key blocking, loaded when blocking first goes on (or off,
// see below) and left loaded (ProgramLibrary.h).
struct TBlockingLibrary {
    const char* fileName;
    const char* installExport;
    const char* removeExport;
    std::unique_ptr<QLibrary> library;
    bool installed = false;
    QString loadedFrom;

    void call(const char* name)
    {
        using TExport = void (*)();
        if (auto function = reinterpret_cast<TExport>(library->resolve(name)))
            function();
        else
            qCInfo(kvConsole) << fileName << "has no" << name;
    }
    bool load(bool quiet)
    {
        const QString path = ProgramDir() + fileName;
        if (library && loadedFrom == path)
            return true;
        if (quiet && !QFileInfo::exists(path))
            return false;
        // Another program folder (tests) gives another library; the one before stays loaded.
        installed = false;
        library = LoadProgramLibrary(path, QStringLiteral("key blocking library"));
        loadedFrom = path;
        return bool(library);
    }
    void on()
    {
        if (installed || !load(false))
            return;
        call(installExport);
        installed = true;
    }
    // Also when blocking was never on in this process: the remove export gives back
    // what an earlier run may have left blocked (the desktop hidden by a console that
    // ended without switching blocking off). A library that is not there has nothing
    // to give back; it is skipped without a word, as at every start with blocking off.
    void off()
    {
        if (!load(true))
            return;
        call(removeExport);
        installed = false;
    }
};

TBlockingLibrary blockingLibraries[] = {
    {KeyHookLibraryName, "InstallHook", "UnInstallHook", nullptr, false, {}},
    {DesktopLibraryName, "LoadWinLogoLib", "UnLoadWinLogoLib", nullptr, false, {}},
};
} // namespace

QString StartupShortcutPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + "/autostart/" + StartupEntryName + ".desktop";
}

QString StartupEntryText(const QString& program, const QString& dir)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Path=%3\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(entryValue(StartupEntryName), entryValue(execArgument(program)), entryValue(dir));
}

bool StartupShortcut(ShortcutMode mode)
{
    const QString path = StartupShortcutPath();
    switch (mode) {
    case ShortcutMode::Exists:
        return QFileInfo::exists(path);
    case ShortcutMode::Remove:
        if (!QFileInfo::exists(path))
            return true;
        if (QFile::remove(path))
            return true;
        qCWarning(kvConsole) << "Start-up entry not removed:" << path;
        return false;
    case ShortcutMode::Create: {
        QDir().mkpath(QFileInfo(path).path());
        // Whole or not at all; a refusal is logged with its cause.
        return WriteWholeFile(path, StartupEntryText(QCoreApplication::applicationFilePath(),
                                                     withoutTrailingSlash(ProgramDir()))
                                        .toUtf8());
    }
    }
    return false;
}

void BlockSystemKeys(bool on)
{
    for (auto& library : blockingLibraries) {
        if (on)
            library.on();
        else
            library.off();
    }
}

TProgramStarter& FolderWatcherStarter()
{
    static TProgramStarter starter = [](const QString& program, const QStringList& arguments,
                                        const QString& workingDirectory) {
        return QProcess::startDetached(program, arguments, workingDirectory);
    };
    return starter;
}

bool StartFolderWatcher()
{
    const QString program = ProgramDir() + FolderWatcherProgram;
    if (!QFileInfo(program).isFile()) {
        qCInfo(kvConsole) << "No folder watcher at" << program;
        return false;
    }
    const TProgramStarter& start = FolderWatcherStarter();
    if (start && start(program, {QString::number(PlayerCount)}, withoutTrailingSlash(ProgramDir())))
        return true;
    qCWarning(kvConsole) << "The folder watcher could not be started:" << program;
    return false;
}

void AutoRunFolderWatcher()
{
    if (ParamInfo.DirWatchAutoRun)
        StartFolderWatcher();
}
