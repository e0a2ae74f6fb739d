#include "Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace
{
QString& programDirOverride()
{
    static QString dir;
    return dir;
}

QString withSlash(QString dir)
{
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}
} // namespace

QString ProgramDir()
{
    if (!programDirOverride().isEmpty())
        return programDirOverride();
    return withSlash(QCoreApplication::applicationDirPath());
}

void SetProgramDir(const QString& dir)
{
    programDirOverride() = dir.isEmpty() ? QString() : withSlash(dir);
}

QString DataDir()
{
    return ProgramDir() + "data/";
}

QString HelpFileName()
{
    return ProgramDir() + "Kelmarvoxen.htm";
}

QString SetupHelpAddress()
{
    return QUrl::fromLocalFile(HelpFileName()).toString() + "#setup";
}

QString ConfigDir()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString dir = withSlash(base) + "Kelmarvoxen/";
    QDir().mkpath(dir);
    return dir;
}
