#pragma once
// The configuration file ORVANTELISKA.ini in the configuration folder: the common
// settings (ParamInfo), the players' settings, the folder-watch settings and the
// players' random-play flags. The rest of the console goes through these functions and
// never names a key of the file itself.
#include "CommType.h"

#include <QString>

QString ConfigFileName();
// Fills ParamInfo and the players' settings; a missing file, section or key gives the
// defaults, and nothing is written.
void LoadParams();
// Writes the "Common" section and the players' settings; "DirWatch" and "Player…" are
// left as they are. A refused write raises EIniWriteError.
void SaveParams();

// Folder-watch settings, section "DirWatch", also read by the folder watcher.
extern const QString DefaultDirWatchFormat; // "*.wav;*.mp3;*.mp1;*.mp2;*.mpg"
static_assert(PlayerCount == 2, "TDirWatchSettings::Flags has one default per player");
struct TDirWatchSettings {
    QString Format = DefaultDirWatchFormat; // file patterns separated by ";"; never blank
    bool AutoRun = false;                   // start the folder watcher
    QString Dirs[PlayerCount];              // watched folder per player
    bool Flags[PlayerCount] = {true, true}; // watching on per player
};
TDirWatchSettings ReadDirWatch();
// Writes "Format", "AutoRun", then each player's folder and flag. A refused write
// raises EIniWriteError.
void WriteDirWatch(const TDirWatchSettings& settings);

// A player's random-play flag, section "Player" plus the player's numeral, key "Random".
bool ReadRandomFlag(int player);
void WriteRandomFlag(int player, bool on);
