/*
 * Reads and writes the program's settings through a TIniFile opened at ConfigFileName(). Each read
 * function builds its own TIniFile, which loads the file once, and falls back to a default for any
 * missing key. Each write function brackets its writes in BeginUpdate and EndUpdate, so all keys
 * of one call reach the disk in a single save. A player's fields are stored as one section per
 * field, with the player's name as the key. The folder-watch settings keep all players in the
 * "DirWatch" section under indexed keys.
 */
#include "ConfigFile.h"

#include "Folders.h"
#include "IniFile.h"
#include "Numerals.h"

// Used as the format whenever the stored one is missing or blank.
const QString DefaultDirWatchFormat = QStringLiteral("*.wav;*.mp3;*.mp1;*.mp2;*.mpg");

namespace
{
const QString Common = QStringLiteral("Common");
const QString DirWatch = QStringLiteral("DirWatch");

QString defaultTitle(int player)
{
    // The title read when a player's "Title" key is absent.
    return QStringLiteral("%1楼大厅").arg(PlayerNumerals().value(player));
}

QString randomSection(int player)
{
    return QStringLiteral("Player") + PlayerNumerals().value(player);
}

// The name followed by the player's index in at least two digits: ("Dir", 0) gives "Dir00" and
// ("Flag", 1) gives "Flag01".
QString indexedKey(const char* name, int player)
{
    return QString::asprintf("%s%.2d", name, player);
}

// DirWatchAutoRun is not written here: ReadParams takes it from the "DirWatch" section, which only
// writeDirWatch writes.
void writeParams(TIniFile& ini, const TParamInfo& params, const TPlayerSettingsList& players)
{
    ini.WriteBool(Common, "CloseFlag", params.CloseFlag);
    ini.WriteString(Common, "CloseTime", params.CloseTime);
    ini.WriteBool(Common, "LoginFlag", params.LoginFlag);
    ini.WriteBool(Common, "MinimizeFlag", params.MinimizeFlag);
    ini.WriteString(Common, "SkinPath", params.SkinPath);
    ini.WriteBool(Common, "KaveshFlag", params.KaveshFlag);
    // Section "Device" ends up with one key per player name, and likewise for each of the other
    // fields.
    for (int i = 0; i < PlayerCount; ++i) {
        const TPlayerSettings& p = players[i];
        const QString key = PlayerName(i);
        ini.WriteBool("StartUp", key, p.StartUp);
        ini.WriteInteger("Device", key, p.Device);
        ini.WriteString("CardId", key, p.CardId);
        ini.WriteInteger("ModuleType", key, p.ModuleType);
        ini.WriteInteger("PanType", key, p.PanType);
        ini.WriteString("Title", key, p.Title);
    }
}

void writeDirWatch(TIniFile& ini, const TDirWatchSettings& settings)
{
    ini.WriteString(DirWatch, "Format", settings.Format);
    ini.WriteBool(DirWatch, "AutoRun", settings.AutoRun);
    for (int i = 0; i < PlayerCount; ++i) {
        ini.WriteString(DirWatch, indexedKey("Dir", i), settings.Dirs[i]);
        ini.WriteBool(DirWatch, indexedKey("Flag", i), settings.Flags[i]);
    }
}
} // namespace

QString ConfigFileName()
{
    return ConfigDir() + QStringLiteral("ORVANTELISKA.ini");
}

void ReadParams(TParamInfo& params, TPlayerSettingsList& players)
{
    // A const file is enough: reads only search the lines loaded by the constructor.
    const TIniFile ini(ConfigFileName());
    params.CloseFlag = ini.ReadBool(Common, "CloseFlag", false);
    params.CloseTime = ini.ReadString(Common, "CloseTime", "00:00:00");
    params.LoginFlag = ini.ReadBool(Common, "LoginFlag", true);
    params.MinimizeFlag = ini.ReadBool(Common, "MinimizeFlag", false);
    params.KaveshFlag = ini.ReadBool(Common, "KaveshFlag", false);
    params.SkinPath = ini.ReadString(Common, "SkinPath", QString());
    params.DirWatchAutoRun = ini.ReadBool(DirWatch, "AutoRun", false);
    for (int i = 0; i < PlayerCount; ++i) {
        TPlayerSettings& p = players[i];
        const QString key = PlayerName(i);
        p.StartUp = ini.ReadBool("StartUp", key, false);
        // One byte each: the stored integer is cut to its low 8 bits.
        p.Device = uint8_t(ini.ReadInteger("Device", key, 0));
        p.CardId = ini.ReadString("CardId", key, QString());
        p.ModuleType = uint8_t(ini.ReadInteger("ModuleType", key, 0));
        p.PanType = uint8_t(ini.ReadInteger("PanType", key, 2));
        p.Title = ini.ReadString("Title", key, defaultTitle(i));
    }
}

void WriteParams(const TParamInfo& params, const TPlayerSettingsList& players)
{
    TIniFile ini(ConfigFileName());
    // Reloads the file from disk, so keys in sections this function does not touch are kept as
    // they are now. EndUpdate then saves once.
    ini.BeginUpdate();
    writeParams(ini, params, players);
    ini.EndUpdate();
}

TDirWatchSettings ReadDirWatch()
{
    const TIniFile ini(ConfigFileName());
    TDirWatchSettings s;
    const QString format = ini.ReadString(DirWatch, "Format", QString());
    // A blank or whitespace-only format keeps DefaultDirWatchFormat, so Format is never blank.
    if (!format.trimmed().isEmpty())
        s.Format = format;
    s.AutoRun = ini.ReadBool(DirWatch, "AutoRun", false);
    for (int i = 0; i < PlayerCount; ++i) {
        s.Dirs[i] = ini.ReadString(DirWatch, indexedKey("Dir", i), QString());
        // A player whose flag is absent is watched.
        s.Flags[i] = ini.ReadBool(DirWatch, indexedKey("Flag", i), true);
    }
    return s;
}

void WriteDirWatch(const TDirWatchSettings& settings)
{
    TIniFile ini(ConfigFileName());
    ini.BeginUpdate();
    writeDirWatch(ini, settings);
    ini.EndUpdate();
}

void WriteSettings(const TParamInfo& params, const TPlayerSettingsList& players,
                   const TDirWatchSettings& dirWatch)
{
    TIniFile ini(ConfigFileName());
    ini.BeginUpdate();
    // Both sets of changes are made inside one update and written by the one EndUpdate.
    writeDirWatch(ini, dirWatch);
    writeParams(ini, params, players);
    ini.EndUpdate();
}

bool ReadRandomFlag(int player)
{
    return TIniFile(ConfigFileName()).ReadBool(randomSection(player), "Random", false);
}

void WriteRandomFlag(int player, bool on)
{
    // Outside BeginUpdate, the single WriteBool reloads, changes and saves the file on its own.
    TIniFile(ConfigFileName()).WriteBool(randomSection(player), "Random", on);
}
