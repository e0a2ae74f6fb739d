/*
 * Finds the programs' folders, each returned with a trailing slash. ProgramDir comes from a test
 * override or from the running executable. DataDir is derived from it by DataDirFor's rule and
 * cached for that program folder under a mutex. DataDirShared, CheckDataDir, DataDirProblem and
 * SetupAdvice build on DataDir to tell the operator why the shared folder cannot be used.
 * ConfigDir creates the user's configuration folder on each call. RuntimeDir tries three candidate
 * places in turn and takes the first private folder.
 */
#include "Folders.h"

#include "CoreLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <QMutex>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
QString& programDirOverride()
{
    // Empty means no override is in force.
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
    // lstat is used so a link is judged as itself rather than as its target. A mode with no group
    // or other bits (mode & 077 == 0) means only the owner may enter.
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// Makes dir (its parent must exist) with mode 0700 unless it is there, and checks it.
bool makePrivateFolder(const QString& dir)
{
    const QByteArray name = QFile::encodeName(dir);
    // An existing folder (EEXIST) is accepted, for example one left from an earlier run, because
    // the check below still decides whether it may be used.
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
    // An empty dir clears the override, so ProgramDir goes back to the executable's folder.
    programDirOverride() = dir.isEmpty() ? QString() : withSlash(dir);
}

QString DataDirFor(const QString& programDir, bool programDirWritable)
{
    // "/usr/lib/x/" gives index 0, so the root is "/" and the result is "/var/lib/" + DataGroup +
    // "/". "/opt/p/usr/lib/x/" gives the root "/opt/p/". A writable "/home/a/build/" gives
    // "/home/a/build/data/".
    const qsizetype systemTree = programDir.indexOf(QStringLiteral("/usr/"));
    if (systemTree < 0 && programDirWritable)
        return programDir + "data/";
    const QString root = systemTree < 0 ? QStringLiteral("/") : programDir.left(systemTree + 1);
    return root + QStringLiteral("var/lib/") + DataGroup + '/';
}

QString DataDir()
{
    // Asked on every open of a table: the answer is kept for the program folder it was
    // found for.
    static QMutex mutex;
    static QString programDir;
    static QString dataDir;
    const QString current = ProgramDir();
    const QMutexLocker lock(&mutex);
    if (current != programDir) {
        // Checked once per program folder, so a later change of the folder's permissions is not
        // seen while the program folder stays the same.
        const bool writable = access(QFile::encodeName(current).constData(), W_OK) == 0;
        dataDir = DataDirFor(current, writable);
        programDir = current;
    }
    return dataDir;
}

bool DataDirShared()
{
    // Relies on DataDirFor returning exactly programDir + "data/" in the beside-the-programs case.
    return DataDir() != ProgramDir() + "data/";
}

TDataDirAccess CheckDataDir()
{
    TDataDirAccess result;
    result.dir = DataDir();
    // A folder beside the programs counts as usable without any check.
    if (!DataDirShared())
        return result;
    const QByteArray name = QFile::encodeName(result.dir);
    struct stat st {
    };
    if (stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        result.state = TDataDirAccess::Missing;
        return result;
    }
    // Full access lets this user use the folder whatever its group. The group names are looked up
    // only to explain a refusal.
    if (access(name.constData(), R_OK | W_OK | X_OK) == 0)
        return result;
    result.state = TDataDirAccess::NotInGroup;
    const group* owner = getgrgid(st.st_gid);
    // A group or user without a name is shown by its number.
    result.group = owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(st.st_gid);
    const passwd* user = getpwuid(getuid());
    result.user = user ? QString::fromLocal8Bit(user->pw_name) : QString::number(getuid());
    return result;
}

QString DataDirProblem()
{
    const TDataDirAccess access = CheckDataDir();
    switch (access.state) {
    case TDataDirAccess::Usable:
        break;
    case TDataDirAccess::Missing:
        return QStringLiteral("数据目录 %1 不存在。请管理员重新安装本软件，或运行 "
                              "sudo kelmarvoxen-setup 建立数据目录。")
            .arg(access.dir);
    case TDataDirAccess::NotInGroup:
        return QStringLiteral("当前用户 %1 不能使用数据目录 %2：只有 %3 组的成员可以使用它。"
                              "请管理员运行 sudo adduser %1 %3 把该用户加入 %3 组，"
                              "然后注销并重新登录。")
            .arg(access.user, access.dir, access.group);
    }
    return {};
}

QString HelpFileName()
{
    return ProgramDir() + "Kelmarvoxen.htm";
}

QString SetupHelpAddress()
{
    return QUrl::fromLocalFile(HelpFileName()).toString() + "#setup";
}

QString SetupAdvice()
{
    const QString problem = DataDirProblem();
    // With no problem the text asks for the setup to be run; otherwise it is the problem followed
    // by a new line. The help address ends it in both cases.
    return (problem.isEmpty() ? QStringLiteral("请运行 kelmarvoxen-setup 安装数据目录,")
                              : problem + '\n') +
           QStringLiteral("说明见帮助:") + SetupHelpAddress();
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
    // A relative or unset XDG_RUNTIME_DIR is not considered.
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
    // A TMPDIR that is not an absolute path falls back to /tmp.
    if (!temp.startsWith(u'/'))
        temp = QStringLiteral("/tmp");
    // The uid in the name gives each user their own folder in the shared temporary folder.
    const QString inTemp = withSlash(temp) + QStringLiteral("kelmarvoxen-%1").arg(getuid());
    if (makePrivateFolder(inTemp))
        return withSlash(inTemp);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // The parent is made first because makePrivateFolder creates only the last folder of the path.
    if (!cache.isEmpty() && QDir().mkpath(cache + QStringLiteral("/Kelmarvoxen"))) {
        const QString inCache = cache + QStringLiteral("/Kelmarvoxen/runtime");
        if (makePrivateFolder(inCache))
            return withSlash(inCache);
    }
    qCWarning(kvCore) << "no private runtime folder for this user";
    return {};
}
