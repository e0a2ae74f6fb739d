#include "Folders.h"

#include "CoreLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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

// A real folder (lstat: a link does not count) of this user that nobody else may enter.
bool isPrivateFolder(const QString& dir)
{
    struct stat st{};
    if (lstat(QFile::encodeName(dir).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// Makes dir (its parent must exist) with mode 0700 unless it is there, and checks it.
bool makePrivateFolder(const QString& dir)
{
    const QByteArray name = QFile::encodeName(dir);
    if (mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(kvCore) << "cannot make the runtime folder" << dir << ":" << strerror(errno);
        return false;
    }
    if (!isPrivateFolder(dir)) {
        qCWarning(kvCore) << "not used as the runtime folder (a link, another user's, or open"
                             " to others):"
                          << dir;
        return false;
    }
    return true;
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

QString RuntimeDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(u'/')) {
        // The socket and the lock are this user's alone: the session's folder is used
        // only as private as the one made in the temporary folder.
        if (isPrivateFolder(runtime))
            return withSlash(runtime);
        qCWarning(kvCore) << "XDG_RUNTIME_DIR is not a private folder of this user (owner only):"
                          << runtime;
    }
    // The shared temporary folder: a name there may have been taken by someone else
    // first, so the folder is checked before it is used.
    QString temp = qEnvironmentVariable("TMPDIR");
    if (!temp.startsWith(u'/'))
        temp = QStringLiteral("/tmp");
    const QString inTemp = withSlash(temp) + QStringLiteral("kelmarvoxen-%1").arg(getuid());
    if (makePrivateFolder(inTemp))
        return withSlash(inTemp);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty() && QDir().mkpath(cache + QStringLiteral("/Kelmarvoxen"))) {
        const QString inCache = cache + QStringLiteral("/Kelmarvoxen/runtime");
        if (makePrivateFolder(inCache))
            return withSlash(inCache);
    }
    qCWarning(kvCore) << "no private runtime folder for this user";
    return {};
}
