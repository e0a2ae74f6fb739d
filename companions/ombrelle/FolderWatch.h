#pragma once
// One watched folder of one player. It reports what it sees change, never more: the
// files present when watching starts are known and not reported; a new file is reported
// once its size and modification time have stood still for the settle time (a file
// still being copied waits); a known file that goes is reported removed. A folder that
// is missing (a disk not mounted yet, a share that dropped) reports nothing at all, and
// when it comes back its files are taken as known again, so that a late mount never
// empties or floods the player's list.
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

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
    void scan();
    QHash<QString, Seen> listFiles() const;
    void takeAsKnown();
    void watchFolder(bool on);

    const int m_player;
    const QString m_folder;
    const QStringList m_patterns;
    int m_settleMs = DefaultSettleMs;
    bool m_present = false;
    QHash<QString, Seen> m_files;
    QFileSystemWatcher m_watcher;
    QTimer m_soon; // a scan shortly after a change, so that a burst is one scan
    QTimer m_poll; // the folder's return, and files waiting to settle
};
