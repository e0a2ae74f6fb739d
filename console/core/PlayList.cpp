/*
 * Holds a list's entries, a set of their paths for the duplicate check, entries of missing files
 * kept for the file, the selected row and a debounced save. Every entry comes in through Add.
 * Lengths are measured in place or asked of a TLengthMeasure, whose answers reach Answered, fill
 * in lengths of -1 and move unchecked entries whose files are gone into the kept ones. Save writes
 * the shown entries, then the kept ones.
 */
#include "PlayList.h"

#include "ConsoleLog.h"
#include "PlaylistFile.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <exception>

QString ShownFileName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return name;
    // Cuts at the first case-insensitive occurrence of the extension text: "Song.MP3.mp3" has
    // extension ".mp3", first found at index 4, giving "Song".
    return name.left(name.indexOf(name.mid(dot), 0, Qt::CaseInsensitive));
}

QString LengthText(int seconds)
{
    if (seconds < 0)
        return QStringLiteral("--:--");
    if (seconds < 3600)
        return QString::asprintf("%.2d:%.2d", seconds / 60, seconds % 60);
    return QString::asprintf("%.2d:%.2d:%.2d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

QString TListEntry::Caption() const
{
    return QStringLiteral("%1、%2").arg(Number).arg(ShownFileName(Path));
}

TPlayList::TPlayList(int number, QObject* parent) : QObject(parent), m_number(number)
{
    setObjectName(QStringLiteral("PlayList%1").arg(number));
    // Single-shot, so each SaveSoon restart moves the one save later instead of queuing several.
    m_saveTimer.setSingleShot(true);
    connect(&m_saveTimer, &QTimer::timeout, this, &TPlayList::Save);
}

TPlayList::~TPlayList()
{
    if (m_saveTimer.isActive())
        Save();
}

void TPlayList::SetLengthMeasure(TLengthMeasure* lengths)
{
    if (m_lengths)
        disconnect(m_lengths, nullptr, this, nullptr);
    m_lengths = lengths;
    if (m_lengths)
        connect(m_lengths, &TLengthMeasure::Answered, this, &TPlayList::Answered);
}

int TPlayList::RowOfAnswer(const QString& path)
{
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        // Starts at the row of the last answer and wraps round, so answers arriving in row order
        // are found after few comparisons.
        const int row = (m_answerRow + i) % count;
        if (m_entries.at(row).Path == path) {
            m_answerRow = row;
            return row;
        }
    }
    return -1;
}

void TPlayList::Answered(const TLengthMeasure::TAnswer& answer)
{
    if (answer.List != m_number || !m_paths.contains(answer.Path))
        return; // another list's, or removed meanwhile
    const int row = RowOfAnswer(answer.Path);
    if (row < 0)
        return;
    TListEntry& entry = m_entries[row];
    if (!answer.Present && entry.Unchecked) {
        // Missing now (a stick or share not mounted yet): not shown, but its line stays.
        m_missing.append({entry.Path, int(entry.Mode), std::max(entry.Seconds, 0)});
        // Remove keeps m_paths and the selection in step; the line in m_missing is written back by
        // Save.
        Remove(row);
        return;
    }
    entry.Unchecked = false;
    // Only a length still unknown (-1) is filled in, so a length read from the file is not
    // replaced.
    if (entry.Seconds < 0) {
        entry.Seconds = answer.Seconds;
        emit RowChanged(row);
        SaveSoon(); // the lengths are kept for the next start
    }
}

void TPlayList::SaveSoon()
{
    // The first ask of a burst starts the clock that caps the delay.
    if (!m_saveTimer.isActive())
        m_savePendingSince.start();
    else if (m_savePendingSince.elapsed() >= MaxSaveDelayMs - SaveDelayMs)
        return; // due within SaveDelayMs anyway
    // Each ask restarts the wait: asks 1000 ms apart keep deferring it until 4000 ms have passed
    // since the first; after that the running timer is left alone, so the save comes by 5000 ms.
    m_saveTimer.start(SaveDelayMs);
}

QStringList TPlayList::Paths() const
{
    QStringList paths;
    paths.reserve(m_entries.size());
    for (const TListEntry& e : m_entries)
        paths.append(e.Path);
    return paths;
}

void TPlayList::Select(int row)
{
    if (!ValidRow(row))
        return;
    m_selected = row;
    emit SelectionMoved(row);
}

int TPlayList::StepRow(TStep step, bool random)
{
    const int count = Count();
    if (count == 0)
        return -1;
    // With nothing selected the step starts from row 0, which is selected and shown.
    if (m_selected < 0)
        Select(0);
    const int selected = m_selected;
    switch (step) {
    case TStep::Same:
        return selected;
    case TStep::Next:
        return random ? int(QRandomGenerator::global()->bounded(count)) : (selected + 1) % count;
    case TStep::Previous:
        // Example with 5 rows: Previous from 0 gives 4; Next from 4 gives 0.
        return selected > 0 ? selected - 1 : count - 1;
    }
    return selected;
}

bool TPlayList::Add(const QString& path, int seconds, TEntryMode mode)
{
    if (m_paths.contains(path))
        return false;
    if (!PlaylistPathAcceptable(path)) {
        qCWarning(kvConsole) << "not added to list" << m_number
                             << ": a path a playlist cannot hold" << path;
        return false;
    }
    // With a measuring thread the entry holds -1 until Answered fills it; a length the caller
    // gives, including the -1 that Load passes, is kept and nothing is asked here.
    if (seconds == 0 && m_lengths) {
        seconds = -1;
        m_lengths->Ask(m_number, path, true);
    } else if (seconds == 0 && m_measure) {
        try {
            seconds = std::max(0, m_measure(path));
        } catch (const std::exception& e) {
            qCWarning(kvConsole) << "cannot measure" << path << ":" << e.what();
            seconds = 0;
        }
    }
    // Number is the row the entry lands on, counted from 1.
    m_entries.append({path, mode, seconds, Count() + 1});
    m_paths.insert(path);
    emit Added(Count() - 1);
    return true;
}

void TPlayList::Remove(int row)
{
    if (!ValidRow(row))
        return;
    m_paths.remove(m_entries.at(row).Path);
    m_entries.removeAt(row);
    // The selection follows its row: removing the selected row leaves none, and a selection below
    // the removed row moves up by one.
    if (m_selected == row)
        m_selected = -1;
    else if (m_selected > row)
        --m_selected;
    emit Removed(row);
}

void TPlayList::Exchange(int a, int b)
{
    if (!ValidRow(a) || !ValidRow(b))
        return;
    m_entries.swapItemsAt(a, b);
    // Each gets the number of the row it now holds; no other entry is renumbered.
    m_entries[a].Number = a + 1;
    m_entries[b].Number = b + 1;
    emit RowChanged(a);
    emit RowChanged(b);
    Select(b);
}

int TPlayList::FindPath(const QString& path) const
{
    for (int row = 0; row < Count(); ++row)
        if (m_entries.at(row).Path == path)
            return row;
    return -1;
}

int TPlayList::Find(const QString& path)
{
    if (path.isEmpty())
        return -1;
    const int count = Count();
    int found = -1;
    // Rows are tried 1, 2, up to count-1, then 0 (i % count at i == count): with 3 rows the order
    // is 1, 2, 0.
    for (int i = 1; i <= count && found < 0; ++i) {
        const int row = i % count;
        if (m_entries.at(row).Caption().startsWith(path))
            found = row;
    }
    // Only when no caption matched is path compared with the full paths.
    for (int row = 0; row < count && found < 0; ++row)
        if (m_entries.at(row).Path == path)
            found = row;
    // Select ignores -1, so a miss leaves the selection where it was.
    Select(found);
    return found;
}

void TPlayList::Clear()
{
    m_entries.clear();
    m_paths.clear();
    m_missing.clear();
    m_answerRow = 0;
    m_selected = -1;
    emit Reset();
}

void TPlayList::ForgetMissing(const QString& path)
{
    m_missing.removeIf([&](const TPlaylistEntry& e) { return e.Path == path; });
}

void TPlayList::SetMode(int row, TEntryMode mode)
{
    if (!ValidRow(row))
        return;
    m_entries[row].Mode = mode;
    emit RowChanged(row);
}

TEntryMode TPlayList::ModeAfter(const QString& path, bool random)
{
    if (random)
        return TEntryMode::Normal;
    const int row = Find(path);
    return row >= 0 ? m_entries.at(row).Mode : TEntryMode::Breakpoint;
}

void TPlayList::Load()
{
    // What is still to be saved is not lost to the file read back.
    if (m_saveTimer.isActive())
        Save();
    // Clear also drops m_missing, so only the file's lines decide what is kept.
    Clear();
    bool measured = false;
    for (const TPlaylistEntry& e : ReadPlaylistFile(PlaylistFileName(m_number))) {
        if (e.Path.contains(QChar(0)))
            continue;
        if (m_lengths) {
            // Shown at once; the measuring thread looks for the file.
            if (Add(e.Path, e.Seconds > 0 ? e.Seconds : -1, EntryModeOf(e.Mode))) {
                // Marked so that an answer saying the file is absent moves it to m_missing instead
                // of leaving it listed.
                m_entries.last().Unchecked = true;
                // Measured only when the file gave no length; otherwise only whether the file is
                // there is checked.
                m_lengths->Ask(m_number, e.Path, e.Seconds == 0);
            }
            continue;
        }
        // A file that is missing now (a stick or share not mounted yet) is not shown, but
        // its entry stays in the file.
        if (!QFileInfo(e.Path).isFile()) {
            m_missing.append(e);
            continue;
        }
        if (Add(e.Path, e.Seconds, EntryModeOf(e.Mode)) && e.Seconds == 0)
            measured = true;
    }
    // Lengths measured while loading are written back at once, so the next load need not measure
    // them.
    if (measured)
        Save();
}

bool TPlayList::Save()
{
    m_saveTimer.stop();
    QList<TPlaylistEntry> entries;
    entries.reserve(m_entries.size());
    for (const TListEntry& e : m_entries)
        entries.append({e.Path, int(e.Mode), std::max(e.Seconds, 0)});
    // A kept entry whose path has been added again is not written twice.
    for (const TPlaylistEntry& e : std::as_const(m_missing))
        if (!m_paths.contains(e.Path))
            entries.append(e);
    const QString fileName = PlaylistFileName(m_number);
    if (WritePlaylistFile(fileName, entries))
        return true;
    qCWarning(kvConsole) << "cannot save the playlist file" << fileName;
    emit SaveFailed(fileName);
    return false;
}

bool CopyDataToLists(TPlayList* const lists[ListCount], uint32_t wParam, const QString& path)
{
    // Example: wParam 0x00020001 is operation 1 (remove) on list index 2; higher list numbers are
    // clamped to AllCallList.
    const int operation = int(wParam & 0xFFFF);
    TPlayList& list = *lists[std::min(int(wParam >> 16), int(AllCallList))];
    if (operation == 0) {
        // A path that is no existing file adds nothing, yet the call still counts as handled and
        // the list is still saved soon.
        if (QFileInfo(path).isFile())
            list.Add(path);
    } else if (operation == 1) {
        // The folder watcher names the file that went: its path, never a caption.
        if (!path.startsWith('/')) {
            qCWarning(kvConsole) << "A remove request that names no path is refused:" << path;
            return false;
        }
        // FindPath gives -1 for an unlisted path, which Remove ignores; the kept missing entry is
        // dropped too, so the file's line leaves the saved playlist.
        list.Remove(list.FindPath(path));
        list.ForgetMissing(path);
        list.Select(0);
    } else {
        return false;
    }
    list.SaveSoon();
    return true;
}
