/*
 * Maps the console's settings onto ORVANTELISKA.ini through TIniFile. Each function opens the file
 * by ConfigFileName, reads or writes its keys with defaults for anything missing, and lets it go,
 * so nothing is cached between calls. The common flags live in section "Common" and folder
 * watching in "DirWatch". Player settings use one section per setting, keyed by the player's name,
 * and the random flag uses one section per player.
 */
#include "ConfigFile.h"

#include "CommUtils.h"
#include "IniFile.h"

const QString DefaultDirWatchFormat = QStringLiteral("*.wav;*.mp3;*.mp1;*.mp2;*.mpg");

namespace
{
const QString Common = QStringLiteral("Common");
const QString DirWatch = QStringLiteral("DirWatch");

QString defaultTitle(int player)
{
    // Player 0 gets "一楼大厅", from the first numeral.
    return QStringLiteral("%1楼大厅").arg(NumeralNames.value(player));
}

QString randomSection(int player)
{
    return QStringLiteral("Player") + NumeralNames.value(player);
}

QString indexedKey(const char* name, int player)
{
    // The index is padded to two digits: indexedKey("Dir", 0) gives "Dir00" and indexedKey("Flag",
    // 1) gives "Flag01".
    return QString::asprintf("%s%.2d", name, player);
}
} // namespace

QString ConfigFileName()
{
    return ConfigDir() + QStringLiteral("ORVANTELISKA.ini");
}

void LoadParams()
{
    const TIniFile ini(ConfigFileName());
    ParamInfo.CloseFlag = ini.ReadBool(Common, "CloseFlag", false);
    ParamInfo.CloseTime = ini.ReadString(Common, "CloseTime", "00:00:00");
    ParamInfo.LoginFlag = ini.ReadBool(Common, "LoginFlag", true);
    ParamInfo.MinimizeFlag = ini.ReadBool(Common, "MinimizeFlag", false);
    ParamInfo.KaveshFlag = ini.ReadBool(Common, "KaveshFlag", false);
    ParamInfo.SkinPath = ini.ReadString(Common, "SkinPath", QString());
    // The folder-watch AutoRun is read into ParamInfo here; SaveParams does not write it, only
    // WriteDirWatch does.
    ParamInfo.DirWatchAutoRun = ini.ReadBool(DirWatch, "AutoRun", false);
    for (int i = 0; i < PlayerCount; ++i) {
        TPlayerInformation& p = PlayerInfo[i];
        const QString key = PlayerName(i);
        // The sections are the setting names and the keys are the player names, so the section
        // "Device" holds the device of every player.
        p.StartUp = ini.ReadBool("StartUp", key, false);
        // One byte each: the stored integer is cut to its low 8 bits.
        p.Device = uint8_t(ini.ReadInteger("Device", key, 0));
        p.ModuleType = uint8_t(ini.ReadInteger("ModuleType", key, 0));
        // A player with no PanType entry gets pan type 2.
        p.PanType = uint8_t(ini.ReadInteger("PanType", key, 2));
        p.Title = ini.ReadString("Title", key, defaultTitle(i));
    }
}

void SaveParams()
{
    TIniFile ini(ConfigFileName());
    ini.WriteBool(Common, "CloseFlag", ParamInfo.CloseFlag);
    ini.WriteString(Common, "CloseTime", ParamInfo.CloseTime);
    ini.WriteBool(Common, "LoginFlag", ParamInfo.LoginFlag);
    ini.WriteBool(Common, "MinimizeFlag", ParamInfo.MinimizeFlag);
    ini.WriteString(Common, "SkinPath", ParamInfo.SkinPath);
    ini.WriteBool(Common, "KaveshFlag", ParamInfo.KaveshFlag);
    for (int i = 0; i < PlayerCount; ++i) {
        const TPlayerInformation& p = PlayerInfo[i];
        const QString key = PlayerName(i);
        ini.WriteBool("StartUp", key, p.StartUp);
        ini.WriteInteger("Device", key, p.Device);
        ini.WriteInteger("ModuleType", key, p.ModuleType);
        ini.WriteInteger("PanType", key, p.PanType);
        ini.WriteString("Title", key, p.Title);
    }
}

TDirWatchSettings ReadDirWatch()
{
    const TIniFile ini(ConfigFileName());
    TDirWatchSettings s;
    const QString format = ini.ReadString(DirWatch, "Format", QString());
    // A format that is missing or only blanks keeps DefaultDirWatchFormat, so Format is never
    // blank.
    if (!format.trimmed().isEmpty())
        s.Format = format;
    s.AutoRun = ini.ReadBool(DirWatch, "AutoRun", false);
    for (int i = 0; i < PlayerCount; ++i) {
        s.Dirs[i] = ini.ReadString(DirWatch, indexedKey("Dir", i), QString());
        // Watching defaults to on for a player with no Flag key.
        s.Flags[i] = ini.ReadBool(DirWatch, indexedKey("Flag", i), true);
    }
    return s;
}

void WriteDirWatch(const TDirWatchSettings& settings)
{
    TIniFile ini(ConfigFileName());
    ini.WriteString(DirWatch, "Format", settings.Format);
    ini.WriteBool(DirWatch, "AutoRun", settings.AutoRun);
    for (int i = 0; i < PlayerCount; ++i) {
        ini.WriteString(DirWatch, indexedKey("Dir", i), settings.Dirs[i]);
        ini.WriteBool(DirWatch, indexedKey("Flag", i), settings.Flags[i]);
    }
}

bool ReadRandomFlag(int player)
{
    // The file is opened on each call; player 1 reads the key "Random" of section "Player二".
    return TIniFile(ConfigFileName()).ReadBool(randomSection(player), "Random", false);
}

void WriteRandomFlag(int player, bool on)
{
    TIniFile(ConfigFileName()).WriteBool(randomSection(player), "Random", on);
}
