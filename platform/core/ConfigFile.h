#pragma once
// The configuration file ORVANTELISKA.ini in the configuration folder: the common
// settings, the players' settings, the folder-watch settings and the players'
// random-play flags. Every program goes through these functions and never names a key
// of the file itself.
#include <QString>
#include <array>
#include <cstdint>

constexpr int PlayerCount = 2;

// The common settings.
struct TParamInfo {
    bool LoginFlag = false;
    bool MinimizeFlag = false;
    bool KaveshFlag = false;
    bool DirWatchAutoRun = false;
    bool CloseFlag = false;
    QString SkinPath;
    QString CloseTime;
};

// A player's settings.
struct TPlayerSettings {
    QString Title;
    bool StartUp = false;
    uint8_t Device = 0; // the card's place in the card list when it was chosen
    // The chosen card's identifier (its sink), so that it is found when cards plugged in
    // or out have moved it in the list; empty for the default output and in settings
    // written before it was kept.
    QString CardId;
    uint8_t PanType = 2;
    uint8_t ModuleType = 0;
};
using TPlayerSettingsList = std::array<TPlayerSettings, PlayerCount>;

QString ConfigFileName();
// Reads the common and the players' settings; a missing file, section or key gives the
// defaults, and nothing is written.
void ReadParams(TParamInfo& params, TPlayerSettingsList& players);
// Writes the "Common" section and the players' settings; "DirWatch" and "Player…" are
// left as they are. A refused write raises EIniWriteError.
void WriteParams(const TParamInfo& params, const TPlayerSettingsList& players);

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
// The settings dialog's save: "DirWatch" and then what WriteParams writes, stored in
// one write of the file, so that the file holds either all of them or none.
void WriteSettings(const TParamInfo& params, const TPlayerSettingsList& players,
                   const TDirWatchSettings& dirWatch);

// A player's random-play flag, section "Player" plus the player's numeral, key "Random".
bool ReadRandomFlag(int player);
void WriteRandomFlag(int player, bool on);
