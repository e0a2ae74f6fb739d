#include "FileTrust.h"

#include "Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Set for this process; none while it follows the data folder.
std::optional<QString>& operatorsGroup()
{
    static std::optional<QString> group;
    return group;
}

// The group id of a group name; false when there is no such group.
bool groupId(const QString& name, gid_t& gid)
{
    if (name.isEmpty())
        return false;
    const QByteArray bytes = name.toLocal8Bit();
    group entry{};
    group* found = nullptr;
    char buffer[16384];
    if (getgrnam_r(bytes.constData(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return false;
    gid = found->gr_gid;
    return true;
}

// This user's private group: the primary group, named as the user, with no listed
// members (Debian's "user private groups").
bool isOwnPrivateGroup(gid_t gid)
{
    passwd pwEntry{};
    passwd* user = nullptr;
    char pwBuffer[16384];
    if (getpwuid_r(geteuid(), &pwEntry, pwBuffer, sizeof pwBuffer, &user) != 0 || !user ||
        user->pw_gid != gid)
        return false;
    group grEntry{};
    group* found = nullptr;
    char grBuffer[16384];
    if (getgrgid_r(gid, &grEntry, grBuffer, sizeof grBuffer, &found) != 0 || !found)
        return false;
    if (std::strcmp(found->gr_name, user->pw_name) != 0)
        return false;
    for (char** member = found->gr_mem; member && *member; ++member)
        if (std::strcmp(*member, user->pw_name) != 0)
            return false;
    return true;
}

QString octal(mode_t mode)
{
    return QString::number(mode & 07777, 8).rightJustified(4, '0');
}

// Empty when no other user may change the one file or folder itself.
QString entryReason(const QString& path, const struct stat& st, bool trusted, gid_t trustedGid)
{
    if (st.st_uid != geteuid() && st.st_uid != 0)
        return QStringLiteral("%1 belongs to another user (uid %2)").arg(path).arg(st.st_uid);
    const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
    if (sticky)
        return {};
    if (st.st_mode & S_IWOTH)
        return QStringLiteral("%1 may be written by every user (mode %2)")
            .arg(path, octal(st.st_mode));
    if ((st.st_mode & S_IWGRP) && !(trusted && st.st_gid == trustedGid) &&
        !isOwnPrivateGroup(st.st_gid))
        return QStringLiteral("%1 may be written by the users of its group (gid %2, mode %3)")
            .arg(path)
            .arg(st.st_gid)
            .arg(octal(st.st_mode));
    return {};
}
} // namespace

QString UntrustedPathReason(const QString& path, const QString& trustedGroup)
{
    gid_t trustedGid = 0;
    const bool trusted = groupId(trustedGroup, trustedGid);
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return QStringLiteral("%1 cannot be found").arg(path);
    // The file itself, then every folder above it up to the root.
    for (QString current = real;;) {
        struct stat st {
        };
        if (::stat(QFile::encodeName(current).constData(), &st) != 0)
            return QStringLiteral("%1 cannot be examined: %2")
                .arg(current, QString::fromLocal8Bit(std::strerror(errno)));
        const QString reason = entryReason(current, st, trusted, trustedGid);
        if (!reason.isEmpty())
            return reason;
        if (current == QLatin1String("/"))
            return {};
        current = QFileInfo(current).path();
    }
}

QString OperatorsGroup()
{
    if (operatorsGroup())
        return *operatorsGroup();
    return DataDirShared() ? QString::fromLatin1(DataGroup) : QString();
}

void SetOperatorsGroup(const QString& group)
{
    operatorsGroup() = group;
}

void FollowDataFolderGroup()
{
    operatorsGroup().reset();
}
