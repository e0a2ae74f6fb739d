#include "FolderWatch.h"

#include "WatchLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

namespace
{
constexpr int ScanDelayMs = 200;
constexpr int PollMs = 500;

qint64 nowMs()
{
    return QDeadlineTimer::current().deadline();
}
} // namespace

TFolderWatch::TFolderWatch(int player, const QString& folder, const QStringList& patterns,
                           QObject* parent)
    : QObject(parent), m_player(player), m_folder(QDir::cleanPath(folder)),
      m_patterns(patterns)
{
    m_soon.setSingleShot(true);
    m_soon.setInterval(ScanDelayMs);
    connect(&m_soon, &QTimer::timeout, this, &TFolderWatch::scan);
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &TFolderWatch::scan);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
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

void TFolderWatch::start()
{
    m_present = QFileInfo(m_folder).isDir();
    if (m_present) {
        takeAsKnown();
        watchFolder(true);
        qCInfo(kvWatch) << "player" << m_player + 1 << "watches" << m_folder << "with"
                        << m_files.size() << "files";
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
}

void TFolderWatch::watchFolder(bool on)
{
    if (on && !m_watcher.directories().contains(m_folder)) {
        if (!m_watcher.addPath(m_folder))
            qCWarning(kvWatch) << "cannot watch" << m_folder
                               << "for changes; it is scanned every" << PollMs << "ms";
    } else if (!on && !m_watcher.directories().isEmpty()) {
        m_watcher.removePaths(m_watcher.directories());
    }
}

void TFolderWatch::scan()
{
    if (!QFileInfo(m_folder).isDir()) {
        if (m_present) {
            m_present = false;
            watchFolder(false);
            qCWarning(kvWatch) << "player" << m_player + 1 << "watched folder" << m_folder
                               << "is gone; its files stay in the list until it returns";
        }
        return;
    }
    if (!m_present) {
        m_present = true;
        takeAsKnown();
        watchFolder(true);
        qCInfo(kvWatch) << "player" << m_player + 1 << "watched folder" << m_folder
                        << "is back with" << m_files.size() << "files";
        return;
    }

    const QHash<QString, Seen> now = listFiles();
    const qint64 nowTime = nowMs();
    for (auto it = m_files.begin(); it != m_files.end();) {
        if (now.contains(it.key())) {
            ++it;
            continue;
        }
        if (it->reported)
            emit fileRemoved(m_player, it.key());
        it = m_files.erase(it);
    }
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        auto known = m_files.find(it.key());
        if (known == m_files.end()) {
            m_files.insert(it.key(), it.value());
            known = m_files.find(it.key());
        } else if (!known->reported &&
                   (known->size != it->size || known->modified != it->modified)) {
            known->size = it->size;
            known->modified = it->modified;
            known->stillSince = nowTime;
        }
        if (!known->reported && nowTime - known->stillSince >= m_settleMs) {
            known->reported = true;
            emit fileAdded(m_player, it.key());
        }
    }
}
