#pragma once
// The playlist files: "[FileList]" followed by one "path=mode,seconds" line per entry,
// in list order, lines ended by CR LF. Read through the INI reader (so files from older
// installations in GB18030 are read too), written as UTF-8, whole or not at all.
#include <QList>
#include <QString>
#include <cstdint>

struct TPlaylistEntry {
    QString Path;
    int Mode = 0;
    int Seconds = 0; // 0: not measured yet
};

// The playlist file of a list in the configuration folder: AudList00.AUD, AudList01.AUD
// for the players' manual lists, AudComm.AUD for the all-call list.
QString PlaylistFileName(int list);

// The first two runs of decimal digits in text, each kept to 16 bits; a missing run is 0.
// "1,185" gives 1 and 185, "=2" gives 2 and 0, "abc" gives 0 and 0.
void ParseModeAndSeconds(const QString& text, uint16_t& mode, uint16_t& seconds);

// The entries of a playlist file in file order, mode and seconds as read (16 bits each);
// paths that differ only in letter case are separate entries. A missing or unreadable
// file gives none. Nothing is checked against the file system.
QList<TPlaylistEntry> ReadPlaylistFile(const QString& fileName);

// Whether path may stand in a playlist: absolute, without control characters, and
// nothing the reader would take otherwise (a line break ends the entry, a line that
// begins with "[" starts a section, blanks at the line's end or beside the first "="
// are trimmed, a value is cut at TIniFile::MaxValueBytes). Paths are refused at the
// door into a list, so that a saved list always reads back whole.
bool PlaylistPathAcceptable(const QString& path);

// Replaces the file with the entries; false when it could not be written, in which case
// the old file is left as it was.
bool WritePlaylistFile(const QString& fileName, const QList<TPlaylistEntry>& entries);
