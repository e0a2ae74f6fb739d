/*
 * Finds audio files to add to a list by walking a folder tree, and lists the mounted optical
 * discs. ScanAudioFolder hands scanInto an empty visited set. scanInto records each folder's
 * canonical path before listing it, so a folder reached again through a link is skipped. It
 * appends the folder's own matching files before recursing into its subfolders.
 */
#include "MediaScan.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

namespace
{

const QDir::SortFlags NameOrder = QDir::Name | QDir::IgnoreCase;

void scanInto(const QString& folder, QStringList& found, QSet<QString>& visited)
{
    // An empty canonical path means the folder does not exist, and this branch ends.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);

    const QDir dir(folder);
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    for (const QString& name : dir.entryList(QDir::Files, NameOrder))
        if (IsScannedAudioFile(name))
            found.append(prefix + name);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, NameOrder))
        scanInto(prefix + name, found, visited);
}

} // namespace

bool IsScannedAudioFile(const QString& fileName)
{
    static const QStringList extensions =
        QStringLiteral("*.MP3;*.MP2;*.MP1;*.MPG;*.WAV;*.WMA").split(u';');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    // The text from the last dot, upper-cased, must equal a pattern without its star: "a.Mp3"
    // gives "*.MP3", which matches, as does "a.tar.mp3".
    return extensions.contains(u'*' + fileName.mid(dot).toUpper());
}

QStringList ScanAudioFolder(const QString& folder)
{
    QStringList found;
    QSet<QString> visited;
    scanInto(folder, found, visited);
    return found;
}

QStringList OpticalMountPoints()
{
    QStringList mounts;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QByteArray type = volume.fileSystemType().toLower();
        if (volume.isValid() && volume.isReady() && (type == "iso9660" || type == "udf"))
            mounts.append(volume.rootPath());
    }
    return mounts;
}
