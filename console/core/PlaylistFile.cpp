#include "PlaylistFile.h"

#include "CommType.h"
#include "CommUtils.h"
#include "ConsoleLog.h"
#include "IniFile.h"
#include "WholeFile.h"

QString PlaylistFileName(int list)
{
    if (list == AllCallList)
        return ConfigDir() + QStringLiteral("AudComm.AUD");
    return ConfigDir() + QString::asprintf("AudList%.2d.AUD", list);
}

void ParseModeAndSeconds(const QString& text, uint16_t& mode, uint16_t& seconds)
{
    uint16_t numbers[2] = {0, 0};
    int found = 0;
    bool inRun = false;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            if (!inRun) {
                if (found == 2)
                    break;
                inRun = true;
                ++found;
            }
            // Wraps like the 16-bit value it is stored in.
            uint16_t& n = numbers[found - 1];
            n = uint16_t(n * 10 + (c.unicode() - u'0'));
        } else {
            inRun = false;
        }
    }
    mode = numbers[0];
    seconds = numbers[1];
}

QList<TPlaylistEntry> ReadPlaylistFile(const QString& fileName)
{
    QList<TPlaylistEntry> entries;
    QList<QPair<QString, QString>> values;
    try {
        values = TIniFile(fileName).ReadSectionLines(QStringLiteral("FileList"));
    } catch (const std::exception& e) {
        // An unreadable list is an empty one; the operator's lists go on without it.
        qCWarning(kvConsole) << "playlist" << fileName << "unreadable:" << e.what();
        return entries;
    }
    for (const auto& [key, value] : values) {
        // The value never holds "=", so a path that does keeps it whole when the line is
        // split at its last "=".
        const QString line = key + u'=' + value;
        const qsizetype eq = line.lastIndexOf(u'=');
        TPlaylistEntry entry;
        entry.Path = line.left(eq);
        uint16_t mode = 0, seconds = 0;
        ParseModeAndSeconds(line.mid(eq + 1), mode, seconds);
        entry.Mode = mode;
        entry.Seconds = seconds;
        entries.append(entry);
    }
    return entries;
}

bool PlaylistPathAcceptable(const QString& path)
{
    if (!path.startsWith(u'/') || !path.isValidUtf16() || path.back().isSpace())
        return false;
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return false;
    }
    const qsizetype eq = path.indexOf(u'=');
    if (eq < 0)
        return true;
    if (path[eq - 1].isSpace() || (eq + 1 < path.size() && path[eq + 1].isSpace()))
        return false;
    // What follows the first "=" is read as the value, with ",mode,seconds" after it.
    constexpr int LongestModeAndSeconds = 12; // ",65535,65535"
    return path.mid(eq + 1).toUtf8().size() + LongestModeAndSeconds <= TIniFile::MaxValueBytes;
}

bool WritePlaylistFile(const QString& fileName, const QList<TPlaylistEntry>& entries)
{
    QString text = QStringLiteral("[FileList]\r\n");
    for (const auto& e : entries)
        // One pass: a "%" and a digit in a path must not be taken for a place holder.
        text += QStringLiteral("%1=%2,%3\r\n")
                    .arg(e.Path, QString::number(e.Mode), QString::number(e.Seconds));
    return WriteWholeFile(fileName, text.toUtf8());
}
