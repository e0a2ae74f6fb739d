#include "FolderWatch.h"

#include "WatchLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <sys/stat.h>

namespace
{
constexpr int ScanDelayMs = 200;
constexpr int PollMs = 500;
// How long after a change the folder is still listed at every look.
constexpr qint64 QuietMs = 5000;
// Where every look lists, a look comes at least this many times the last listing's time
// after the one before: listing is at most a fiftieth of the watcher's time (10,000 files
// on a local disk take about 85 ms to list: a look every 4 s), and never more than a
// minute apart.
constexpr qint64 LookPerListing = 50;
constexpr int LongestLookMs = 60000;

qint64 nowMs()
{
    return QDeadlineTimer::current().deadline();
}
} // namespace

TFolderWatch::TFolderWatch(int player, const QString& folder, const QStringList& patterns,
                           QObject* parent)
    : QObject(parent), m_player(player), m_folder(QDir::cleanPath(folder)), m_patterns(patterns)
{
    m_soon.setSingleShot(true);
    m_soon.setInterval(ScanDelayMs);
    connect(&m_soon, &QTimer::timeout, this, &TFolderWatch::scan);
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &TFolderWatch::look);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        m_changedAt = nowMs();
        if (!m_soon.isActive())
            m_soon.start();
    });
}

QStringList TFolderWatch::patternsOf(const QString& format)
{
    QStringList patterns;
    for (const QString& part : format.split(';')) {
        const QString pattern = part.trimmed();
        if (!pattern.isEmpty())
            patterns << pattern;
    }
    return patterns;
}

bool TFolderWatch::changesAreTold(const QByteArray& fileSystemType)
{
    // Network filesystems (nfs, cifs, smb3, 9p, ceph, ...) and FUSE ones (sshfs, gvfs) are
    // changed from elsewhere without the kernel here knowing; anything not named here is
    // taken to be one of them.
    // (fuseblk is a local disk through FUSE, such as ntfs-3g's.)
    static const QByteArrayList local = {
        "ext2",   "ext3",     "ext4",  "xfs",     "btrfs",   "tmpfs",  "vfat",     "msdos",
        "exfat",  "ntfs",     "ntfs3", "fuseblk", "f2fs",    "jfs",    "reiserfs", "hfsplus",
        "nilfs2", "bcachefs", "zfs",   "udf",     "iso9660", "overlay"};
    return local.contains(fileSystemType);
}

bool TFolderWatch::listsAtNextLook() const
{
    // A missing folder is not watched either.
    return !told() || m_settling || nowMs() - m_changedAt < QuietMs ||
           !m_watcher.directories().contains(m_folder);
}

std::pair<quint64, quint64> TFolderWatch::identity() const
{
    struct stat st;
    if (::stat(QFile::encodeName(m_folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return NoFolder;
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

void TFolderWatch::start()
{
    if (identity() != NoFolder) {
        takeAsKnown();
        watchFolder(true);
        const QString how = told() ? QString("changes told by the kernel")
                                   : QString("listed at every look, %1 ms apart or more: %2")
                                         .arg(PollMs)
                                         .arg(QString::fromLatin1(m_fileSystem));
        qCInfo(kvWatch).noquote() << "player" << m_player + 1 << "watches" << m_folder << "with"
                                  << m_files.size() << "files (" + how + ")";
    } else {
        qCWarning(kvWatch) << "player" << m_player + 1 << "watched folder" << m_folder
                           << "is missing; waiting for it";
    }
    m_poll.start();
}

QHash<QString, TFolderWatch::Seen> TFolderWatch::listFiles() const
{
    QHash<QString, Seen> files;
    QDir dir(m_folder);
    // Hidden files are left out (no QDir::Hidden); patterns match without regard to case.
    const QFileInfoList entries =
        dir.entryInfoList(m_patterns, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    const qint64 now = nowMs();
    for (const QFileInfo& info : entries) {
        Seen seen;
        seen.size = info.size();
        seen.modified = info.lastModified();
        seen.stillSince = now;
        files.insert(info.absoluteFilePath(), seen);
    }
    return files;
}

void TFolderWatch::takeAsKnown()
{
    m_files = listFiles();
    for (Seen& seen : m_files)
        seen.reported = true;
    m_settling = false;
    m_identity = identity();
    m_fileSystem = QStorageInfo(m_folder).fileSystemType();
}

void TFolderWatch::watchFolder(bool on)
{
    if (on && !m_watcher.directories().contains(m_folder)) {
        if (!m_watcher.addPath(m_folder))
            qCWarning(kvWatch) << "cannot watch" << m_folder
                               << "for changes; it is listed at every look," << PollMs
                               << "ms apart or more";
    } else if (!on && !m_watcher.directories().isEmpty()) {
        m_watcher.removePaths(m_watcher.directories());
    }
}

void TFolderWatch::look()
{
    // Else listed only when it is gone or another folder stands in its place (a disk
    // mounted again), of which the kernel's watch, following the old one, tells nothing.
    if (listsAtNextLook() || identity() != m_identity)
        scan();
}

void TFolderWatch::scan()
{
    const auto found = identity();
    if (present() && found != NoFolder && found != m_identity) {
        // Another folder now stands at the path (a disk mounted again): the watch followed
        // the old one. Taken as known, as a returning folder is.
        qCWarning(kvWatch) << "player" << m_player + 1 << "watched folder" << m_folder
                           << "is another folder now; its files are taken as they are";
        watchFolder(false);
        m_identity = NoFolder;
    }
    if (found == NoFolder) {
        if (present()) {
            m_identity = NoFolder;
            watchFolder(false);
            qCWarning(kvWatch) << "player" << m_player + 1 << "watched folder" << m_folder
                               << "is gone; its files stay in the list until it returns";
        }
        return;
    }
    if (!present()) {
        takeAsKnown();
        watchFolder(true);
        qCInfo(kvWatch) << "player" << m_player + 1 << "watched folder" << m_folder
                        << "is back with" << m_files.size() << "files";
        return;
    }

    const qint64 listedFrom = nowMs();
    const QHash<QString, Seen> now = listFiles();
    const qint64 nowTime = nowMs();
    const qint64 listingMs = nowTime - listedFrom;
    bool changed = false;
    for (auto it = m_files.begin(); it != m_files.end();) {
        if (now.contains(it.key())) {
            ++it;
            continue;
        }
        if (it->reported)
            emit fileRemoved(m_player, it.key());
        it = m_files.erase(it);
        changed = true;
    }
    m_settling = false;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        auto known = m_files.find(it.key());
        if (known == m_files.end()) {
            m_files.insert(it.key(), it.value());
            known = m_files.find(it.key());
            changed = true;
        } else if (!known->reported &&
                   (known->size != it->size || known->modified != it->modified)) {
            known->size = it->size;
            known->modified = it->modified;
            known->stillSince = nowTime;
            changed = true;
        }
        if (!known->reported && nowTime - known->stillSince >= m_settleMs) {
            known->reported = true;
            emit fileAdded(m_player, it.key());
        }
        m_settling = m_settling || !known->reported;
    }
    if (changed)
        m_changedAt = nowTime;
    // Paced where every look lists, but for new files settling. Where the kernel tells
    // the changes, only a change brings listings.
    const int interval =
        told() || m_settling
            ? PollMs
            : int(std::clamp<qint64>(listingMs * LookPerListing, PollMs, LongestLookMs));
    if (m_poll.interval() != interval)
        m_poll.setInterval(interval);
}
