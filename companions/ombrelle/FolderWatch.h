#pragma once
// One watched folder of one player. It reports what it sees change, never more: the
// files present when watching starts are known and not reported; a new file is reported
// once its size and modification time have stood still for the settle time (a file
// still being copied waits); a known file that goes is reported removed. A folder that
// is missing (a disk not mounted yet, a share that dropped) reports nothing at all, and
// when it comes back its files are taken as known again, so that a late mount never
// empties or floods the player's list.
//
// Looking through a folder costs: 10,000 files take about 85 ms to list. Where the kernel
// tells every change (a folder on a local filesystem, watched through inotify), the
// files are listed only after a change it told, while a new file settles, and for a few
// seconds after anything changed (in case a burst overflowed the kernel's queue of
// changes); the rest of the time the half-second look checks only that the folder is
// still the same one (a stat). A folder on a network or user-space filesystem, whose
// changes made elsewhere the kernel does not see, and one that cannot be watched, are
// listed at every look; their looks come every half second, or further apart when the
// folder takes long to list (fifty times the last listing's time, up to a minute), so
// that listing never takes more than a fiftieth of the watcher's time.
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <utility>

class TFolderWatch : public QObject
{
    Q_OBJECT
public:
    // patterns: file name patterns such as "*.wav", matched without regard to case.
    TFolderWatch(int player, const QString& folder, const QStringList& patterns,
                 QObject* parent = nullptr);

    static constexpr int DefaultSettleMs = 1000;
    void setSettleMs(int ms) { m_settleMs = ms; }
    // Takes the folder's files as known and starts watching.
    void start();

    int player() const { return m_player; }
    QString folder() const { return m_folder; }
    // Splits the "Format" setting ("*.wav;*.mp3") into patterns; blanks are dropped.
    static QStringList patternsOf(const QString& format);
    // Whether the kernel tells every change of a folder on a filesystem of this type (as
    // the mount table names it): true only for known local filesystems.
    static bool changesAreTold(const QByteArray& fileSystemType);
    // Whether the folder is listed at the next look (false while the kernel tells its
    // changes and nothing waits).
    bool listsAtNextLook() const;

signals:
    void fileAdded(int player, const QString& path);
    void fileRemoved(int player, const QString& path);

private:
    struct Seen {
        qint64 size = 0;
        QDateTime modified;
        qint64 stillSince = 0; // ms on the monotonic timer
        bool reported = false; // known to the console's list
    };
    // The half-second look: the folder listed, or only checked to be the same one.
    void look();
    void scan();
    QHash<QString, Seen> listFiles() const;
    void takeAsKnown();
    void watchFolder(bool on);
    // The folder's device and inode; NoFolder when there is no folder at its path.
    static constexpr std::pair<quint64, quint64> NoFolder{0, 0};
    std::pair<quint64, quint64> identity() const;
    // Whether the folder was there at the last look.
    bool present() const { return m_identity != NoFolder; }
    // Whether the kernel tells the folder's changes.
    bool told() const { return changesAreTold(m_fileSystem); }

    const int m_player;
    const QString m_folder;
    const QStringList m_patterns;
    int m_settleMs = DefaultSettleMs;
    QByteArray m_fileSystem; // the folder's filesystem type, as the mount table names it
    bool m_settling = false; // a new file waits to stand still
    qint64 m_changedAt = 0;  // ms on the monotonic timer of the last change seen
    // The device and inode of the folder watched; NoFolder while it is missing.
    std::pair<quint64, quint64> m_identity = NoFolder;
    QHash<QString, Seen> m_files;
    QFileSystemWatcher m_watcher;
    QTimer m_soon; // a scan shortly after a change, so that a burst is one scan
    QTimer m_poll; // the look: every half second, or paced by the listing's time
};
