#pragma once
// One list the operator edits: a player's manual list or the all-call list. Each entry
// holds its path, its mode and its length together; the list keeps the selected row
// and reads and writes its playlist file. The window's list views show it and follow
// its signals; playback steps through it. Runs on the main thread.
#include "CommType.h"
#include "LengthMeasure.h"
#include "PlaylistFile.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

// The name a file is shown with: its name cut where the text of its extension first
// occurs ("song.mp3.mp3" is shown as "song").
QString ShownFileName(const QString& path);
// A length as "%.2d:%.2d" below one hour, "%.2d:%.2d:%.2d" from one hour on; "--:--"
// while it is not known yet (less than 0).
QString LengthText(int seconds);

struct TListEntry {
    QString Path;
    TEntryMode Mode = TEntryMode::Normal;
    int Seconds = 0; // -1 while it is being measured
    int Number = 0;  // the number its caption shows: its row when it was added or moved
    // Loaded from the playlist file and not yet found to be there.
    bool Unchecked = false;
    // "N、name".
    QString Caption() const;
};

class TPlayList : public QObject
{
    Q_OBJECT
public:
    // Whole seconds of an audio file; an exception counts as a length of 0.
    using MeasureFn = std::function<int(const QString& path)>;

    // A save asked for with SaveSoon() waits this long for the next ask, but no longer
    // than MaxSaveDelayMs from the first.
    static constexpr int SaveDelayMs = 1000;
    static constexpr int MaxSaveDelayMs = 5000;

    explicit TPlayList(int number, QObject* parent = nullptr);
    // A save still waiting is made.
    ~TPlayList() override;
    // Lengths measured at once, on the calling thread.
    void SetMeasure(MeasureFn measure) { m_measure = std::move(measure); }
    // Lengths measured, and the files of a loaded list looked for, on the measuring
    // thread: an entry shows "--:--" until its length is known, and one whose file turns
    // out to be missing leaves the list (its line stays in the file). Takes the place of
    // SetMeasure().
    void SetLengthMeasure(TLengthMeasure* lengths);

    int Number() const { return m_number; }
    int Count() const { return int(m_entries.size()); }
    bool ValidRow(int row) const { return row >= 0 && row < Count(); }
    const QList<TListEntry>& Entries() const { return m_entries; }
    QStringList Paths() const;
    // Out-of-range rows give an empty entry.
    TListEntry At(int row) const { return ValidRow(row) ? m_entries.at(row) : TListEntry{}; }
    QString PathAt(int row) const { return At(row).Path; }

    int Selected() const { return m_selected; } // -1 when none
    // Selects a row of the list (others are ignored) and tells the views to show it.
    void Select(int row);

    // Where a step through the list lands, from the selected row (the first row, which
    // is then selected, when none is): the same row; the next one, round to the first,
    // or with random any row; the previous one, round to the last. -1 for an empty list.
    enum class TStep { Same, Next, Previous };
    int StepRow(TStep step, bool random = false);

    // List operations; none of them saves the file.
    // False when the path is already in the list (paths are compared exactly) or is one a
    // playlist cannot hold (PlaylistPathAcceptable; logged). A length of 0 is measured
    // (on the measuring thread when there is one).
    // Every way into a list (dialogs, folder watcher, loading) comes here.
    bool Add(const QString& path, int seconds = 0, TEntryMode mode = TEntryMode::Normal);
    void Remove(int row);
    // Exchanges two rows, renumbers their captions and selects row b.
    void Exchange(int a, int b);
    // The first row from the second on, then the first, whose caption begins with path;
    // failing that the row of path. The row found is selected. -1 when none, or for an
    // empty path.
    int Find(const QString& path);
    // The first row whose file is path (paths only, nothing selected); -1 when none.
    int FindPath(const QString& path) const;
    // Empties the list, the entries kept for missing files too.
    void Clear();
    // Drops the kept entry of a missing file (the folder watcher saw it go).
    void ForgetMissing(const QString& path);
    void SetMode(int row, TEntryMode mode);
    // What follows the end of path's file: its entry's mode (the entry found and
    // selected), normal when the list plays at random, a breakpoint when path is no
    // longer in the list.
    TEntryMode ModeAfter(const QString& path, bool random);

    // The playlist file (PlaylistFileName). Loading replaces the list; entries of files
    // that are missing are not shown but kept and written back after the shown ones (a
    // disk not mounted yet must not empty the list), and lengths measured while loading
    // are saved back. With a measuring thread the files are looked for there, and a
    // missing one leaves the list when the answer comes. A
    // failed save is logged, signalled and gives false.
    void Load();
    bool Save();
    // Saves once a burst of changes (the folder watcher's frames) has paused for
    // SaveDelayMs.
    void SaveSoon();
    bool SavePending() const { return m_saveTimer.isActive(); }

signals:
    void Reset();        // emptied or loaded afresh
    void Added(int row); // a row at the end
    void Removed(int row);
    void RowChanged(int row);     // its mode or its caption
    void SelectionMoved(int row); // selected (again): the views show it
    void SaveFailed(const QString& fileName);

private:
    void Answered(const TLengthMeasure::TAnswer& answer);
    // The row of a path, looked for from the row of the last answer on (answers come in
    // the order of the rows); -1 when none.
    int RowOfAnswer(const QString& path);

    int m_number;
    QList<TListEntry> m_entries;
    QSet<QString> m_paths; // the paths of m_entries, for the check for duplicates
    int m_selected = -1;
    MeasureFn m_measure;
    QPointer<TLengthMeasure> m_lengths;
    int m_answerRow = 0;
    QList<TPlaylistEntry> m_missing; // entries of the file whose audio file was missing
    QTimer m_saveTimer;
    QElapsedTimer m_savePendingSince;
};

// The folder watcher's copy-data message on the lists: low word of wParam the operation
// (0 add an existing file, 1 remove the rows of that file, matched by path only, the path
// absolute; other values and a remove naming no path are ignored), high word the list (2
// or more: the all-call list). The list changed is saved once its burst of frames pauses
// (SaveSoon). False when ignored.
bool CopyDataToLists(TPlayList* const lists[ListCount], uint32_t wParam, const QString& path);
