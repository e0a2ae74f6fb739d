/*
 * Creates the data folder and brings the folder and the files it keeps to fixed permission bits
 * and, when an operators' group is named, to that group, reporting each item it had to change.
 * DataFolderModes picks the pair of modes from whether a group is given. MakeDataFolder uses that
 * pair when it creates the folder. SetDataFolderModes resolves the group once, then passes the
 * folder and each existing file from DataFolderFiles through setMode. setMode refuses links,
 * changes only what differs and reads the result back.
 */
#include "DataFolderModes.h"

#include "Database.h"
#include "ServerConf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Keeps the permission and special bits and drops the file type, padded to four octal digits:
// 02770 gives "2770" and 0600 gives "0600".
QString octal(mode_t mode)
{
    return QString::number(mode & 07777, 8).rightJustified(4, '0');
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// An empty group gives gid_t(-1), which chown and setMode both take as "leave the group alone". An
// unknown name raises, and so does a failed lookup, including an entry too large for the fixed
// buffer (getgrnam_r then reports ERANGE).
gid_t groupId(const QString& group)
{
    if (group.isEmpty())
        return gid_t(-1);
    const QByteArray name = group.toLocal8Bit();
    struct group entry {
    };
    struct group* found = nullptr;
    char buffer[16384];
    if (getgrnam_r(name.constData(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        throw EDatabaseError("There is no group " + group + " for the data folder");
    return found->gr_gid;
}

// Gives one file or folder its mode and group; a line when it had to be mended.
QString setMode(const QString& path, mode_t mode, gid_t gid)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before {
    };
    // lstat, not stat, so that a symbolic link is seen as itself; chmod would otherwise change
    // whatever the link points to.
    if (lstat(name.constData(), &before) != 0)
        throw EDatabaseError("Cannot examine " + path + ": " + systemError());
    if (S_ISLNK(before.st_mode))
        throw EDatabaseError(path + " is a link; the data folder keeps its files itself");
    const bool groupRight = gid == gid_t(-1) || before.st_gid == gid;
    // When nothing differs the result is an empty string, and the caller adds no line.
    if ((before.st_mode & 07777) == mode && groupRight)
        return {};
    // chown can clear set-ID bits, so the group is set first and the mode after it.
    if (!groupRight && chown(name.constData(), uid_t(-1), gid) != 0)
        throw EDatabaseError("Cannot give " + path + " its group: " + systemError());
    if (chmod(name.constData(), mode) != 0)
        throw EDatabaseError("Cannot set the mode of " + path + ": " + systemError());
    struct stat after {
    };
    // Reads the result back, because a file system without modes can accept chmod and still report
    // other bits.
    if (lstat(name.constData(), &after) != 0 || (after.st_mode & 07777) != mode ||
        (gid != gid_t(-1) && after.st_gid != gid))
        throw EDatabaseError(path + " cannot keep the mode " + octal(mode) +
                             " (a file system without modes?)");
    // For example "…/operator.db: mode 0660, was 0644".
    QString line =
        QStringLiteral("%1: mode %2, was %3").arg(path, octal(mode), octal(before.st_mode));
    if (!groupRight)
        line += QStringLiteral(" (group %1, was %2)").arg(gid).arg(before.st_gid);
    return line;
}
} // namespace

// The 02 bit in 02770 is set-group-ID on the folder.
TDataFolderModes DataFolderModes(const QString& group)
{
    if (group.isEmpty())
        return {0700, 0600};
    return {02770, 0660};
}

// Lists both databases with SQLite's -wal, -shm and -journal side files, plus the server
// configuration. A dangling link fails exists() but passes isSymLink(), so it is still listed, and
// setMode then refuses it.
QStringList DataFolderFiles(const QString& dataDir)
{
    QStringList files;
    const QDir dir(dataDir);
    for (const QString& database : {ScheduleDatabase, OperatorDatabase})
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            files.append(dir.filePath(database + QLatin1String(suffix)));
    files.append(dir.filePath(ServerConfFile));
    QStringList existing;
    for (const QString& file : files)
        if (QFileInfo(file).exists() || QFileInfo(file).isSymLink())
            existing.append(file);
    return existing;
}

// An existing folder is left as it is; its mode is SetDataFolderModes' task. mkpath makes the
// parents with default modes. mkdir gets only the permission bits, and the umask can narrow them
// further. EEXIST is accepted because another process may create the folder between the isDir
// check and mkdir.
void MakeDataFolder(const QString& dataDir, const QString& group)
{
    const QString absolute = QDir(dataDir).absolutePath();
    if (QFileInfo(absolute).isDir())
        return;
    if (!QDir().mkpath(QFileInfo(absolute).path()))
        throw EDatabaseError("Cannot create the folder above " + absolute);
    // Private from the start: nothing is ever in it that others could read.
    if (mkdir(QFile::encodeName(absolute).constData(), DataFolderModes(group).folder & 0777) != 0 &&
        errno != EEXIST)
        throw EDatabaseError("Cannot create the data folder " + absolute + ": " + systemError());
}

QStringList SetDataFolderModes(const QString& dataDir, const QString& group)
{
    const TDataFolderModes modes = DataFolderModes(group);
    // The group is resolved before anything is touched, so an unknown group raises with every mode
    // unchanged. A later failure raises at once and leaves the earlier changes in place.
    const gid_t gid = groupId(group);
    QStringList mended;
    // The folder first, so that no file is open to others through it meanwhile.
    const QString folder = QDir(dataDir).absolutePath();
    if (const QString line = setMode(folder, modes.folder, gid); !line.isEmpty())
        mended.append(line);
    for (const QString& file : DataFolderFiles(folder))
        if (const QString line = setMode(file, modes.file, gid); !line.isEmpty())
            mended.append(line);
    return mended;
}
