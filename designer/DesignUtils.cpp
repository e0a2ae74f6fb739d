/*
 * Decides which files count as audio and collects the audio files under a folder for the
 * designer's pending file list. CollectAudioFiles fills a local list through the recursive collect
 * and copies it out only when the starting folder was readable. collect passes a set of canonical
 * paths down the recursion so that a folder reached again is skipped. The open dialog's name
 * filters are built separately and share no state with the rest.
 */
#include "DesignUtils.h"

#include "DesignerLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace
{
const QString AudioExtensions = QStringLiteral("*.MP3;*.MP2;*.MP1;*.RAW;*.WAV;*.WMA");

// Only an unreadable starting folder makes the caller fail: results from subfolders are ignored,
// so one that cannot be read only logs a warning and adds nothing.
bool collect(const QString& folder, QStringList& files, QSet<QString>& entered)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    if (!info.isDir() || !info.isReadable() || canonical.isEmpty()) {
        qCWarning(kvDesigner) << "Cannot read the folder" << folder;
        return false;
    }
    // Compared by canonical path, so a link back to an ancestor ends here and the recursion cannot
    // loop.
    if (entered.contains(canonical))
        return true;
    entered.insert(canonical);

    const QDir dir(folder);
    // Hidden entries are not entered; hidden files of an entered folder are taken.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    // A second listing, with Hidden and System, so this folder's own hidden files are taken. The
    // first listing leaves hidden subfolders out.
    const QFileInfoList own =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& file : own)
        if (IsDesignAudioFile(file.filePath()))
            files.append(file.filePath());
    for (const QFileInfo& entry : entries)
        if (entry.isDir())
            collect(entry.filePath(), files, entered);
    return true;
}
} // namespace

bool IsDesignAudioFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf('.');
    // A name without a dot, or ending in one such as "song.", has no extension to test.
    if (dot < 0 || dot == name.size() - 1)
        return false;
    // For example, "tune.wav" gives ".WAV", which occurs in the list.
    return AudioExtensions.contains(name.mid(dot).toUpper());
}

bool CollectAudioFiles(const QString& folder, QStringList& files)
{
    QStringList found;
    QSet<QString> entered;
    // Gathered apart so that `files` stays untouched when this call fails.
    if (!collect(folder, found, entered))
        return false;
    files.append(found);
    return true;
}

// Each pattern appears twice, so "mp3" yields "*.mp3 *.MP3" inside the title's parentheses. "All
// files" comes last as "*".
QStringList DesignOpenFilters()
{
    // File names are matched with letter case here, and files copied from other systems
    // often carry upper-case extensions: each pattern is offered in both cases.
    auto filter = [](const QString& title, const QStringList& extensions) {
        QStringList patterns;
        for (const QString& e : extensions)
            patterns << "*." + e << "*." + e.toUpper();
        return title + " (" + patterns.join(' ') + ")";
    };
    return {filter("音频文件", {"mp3", "mp1", "mp2", "wav", "wma", "midi"}),
            filter("视频文件", {"mpeg", "vob", "mpg", "wmv", "avi", "asf", "dat"}),
            QStringLiteral("所有文件 (*)")};
}
