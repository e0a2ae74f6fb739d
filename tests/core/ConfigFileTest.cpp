/*
 * Tests how the program's settings file is read and written: the Common flags and close time, each
 * player's device, pan, module, title and card, the folder-watch section and each player's random
 * flag. Tests keep the settings in two file-scope globals, and LoadParams and SaveParams pass them
 * whole to ReadParams and WriteParams. The fixture resets those globals before each test, and its
 * TempConfigHome gives the configuration folder. Raw helpers write or read the file's bytes, so a
 * test can plant a file or inspect the sections the writer produced.
 */
#include "ConfigFile.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace
{

// The settings as a program holds them, read and written whole.
TParamInfo ParamInfo;
TPlayerSettingsList PlayerInfo;
void LoadParams()
{
    ReadParams(ParamInfo, PlayerInfo);
}
void SaveParams()
{
    WriteParams(ParamInfo, PlayerInfo);
}

class ConfigFileTest : public ::testing::Test
{
protected:
    // Tests call this again partway through, so the next LoadParams shows only what the file
    // carried, not what memory kept.
    void SetUp() override
    {
        ParamInfo = TParamInfo{};
        PlayerInfo = TPlayerSettingsList{};
    }
    // Replaces the whole file with the given bytes. A failed open records a fatal failure but
    // returns only from this helper.
    void writeRaw(const QByteArray& bytes) const
    {
        QFile f(ConfigFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Gives an empty array when no file exists, so tests can compare bytes without checking
    // existence first.
    QByteArray readRaw() const
    {
        QFile f(ConfigFileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The lines of one section, its header included.
    QStringList sectionLines(const QString& name) const
    {
        QStringList lines;
        bool inside = false;
        // Empty lines are dropped, so expected lists never hold blanks. Any '[' line resets
        // `inside`, and only the exact header such as "[DirWatch]" sets it, so the next section's
        // header ends the capture.
        for (const QString& line : QString::fromUtf8(readRaw()).split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith('['))
                inside = line == '[' + name + ']';
            if (inside)
                lines.append(line);
        }
        return lines;
    }

    kvtest::TempConfigHome home;
};

TEST_F(ConfigFileTest, FileLivesInTheConfigurationFolder)
{
    EXPECT_EQ(ConfigFileName(), home.appDir() + "ORVANTELISKA.ini");
}

TEST_F(ConfigFileTest, NoFileGivesTheDefaultsAndWritesNothing)
{
    // Non-default values are set first, so the load is shown to overwrite them rather than leave
    // them be.
    ParamInfo.MinimizeFlag = true;
    PlayerInfo[1].PanType = 0;
    LoadParams();
    EXPECT_TRUE(ParamInfo.LoginFlag);
    EXPECT_FALSE(ParamInfo.MinimizeFlag);
    EXPECT_FALSE(ParamInfo.KaveshFlag);
    EXPECT_FALSE(ParamInfo.CloseFlag);
    EXPECT_FALSE(ParamInfo.DirWatchAutoRun);
    EXPECT_EQ(ParamInfo.CloseTime, "00:00:00");
    EXPECT_EQ(ParamInfo.SkinPath, "");
    const QString titles[] = {"一楼大厅", "二楼大厅"};
    for (int i = 0; i < PlayerCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PlayerInfo[i].Device, 0);
        EXPECT_EQ(PlayerInfo[i].PanType, 2);
        EXPECT_EQ(PlayerInfo[i].ModuleType, 0);
        EXPECT_FALSE(PlayerInfo[i].StartUp);
        EXPECT_EQ(PlayerInfo[i].Title, titles[i]);
    }
    EXPECT_FALSE(ReadRandomFlag(0));
    EXPECT_FALSE(ReadRandomFlag(1));
    const TDirWatchSettings dw = ReadDirWatch();
    EXPECT_EQ(dw.Format, "*.wav;*.mp3;*.mp1;*.mp2;*.mpg");
    EXPECT_FALSE(dw.AutoRun);
    EXPECT_TRUE(dw.Flags[0] && dw.Flags[1]);
    EXPECT_TRUE(dw.Dirs[0].isEmpty() && dw.Dirs[1].isEmpty());
    // Loading with no file must not create one.
    EXPECT_FALSE(QFile::exists(ConfigFileName()));
}

TEST_F(ConfigFileTest, DeviceKeepsItsLowByte)
{
    // 257 is 0x101 and 0x102 is 258, so keeping the low byte gives 1 and 2. Player two has no
    // PanType key and stays at the default 2.
    writeRaw("[Device]\n播放器一=257\n播放器二=0x102\n[PanType]\n播放器一=1\n");
    LoadParams();
    EXPECT_EQ(PlayerInfo[0].Device, 1);
    EXPECT_EQ(PlayerInfo[1].Device, 2);
    EXPECT_EQ(PlayerInfo[0].PanType, 1);
    EXPECT_EQ(PlayerInfo[1].PanType, 2);
}

TEST_F(ConfigFileTest, SettingsSurviveASaveAndALoad)
{
    ParamInfo.CloseFlag = true;
    ParamInfo.CloseTime = "21:05:30";
    ParamInfo.LoginFlag = false;
    ParamInfo.MinimizeFlag = true;
    ParamInfo.KaveshFlag = true;
    ParamInfo.SkinPath = "/opt/kelmarvoxen/Skins/蓝色.skn";
    const struct {
        const char* title;
        bool startUp;
        uint8_t device, panType, moduleType;
    } players[] = {{"会议室", true, 3, 0, 2}, {"走廊", false, 1, 1, 3}};
    for (int i = 0; i < PlayerCount; ++i) {
        PlayerInfo[i].Title = players[i].title;
        PlayerInfo[i].StartUp = players[i].startUp;
        PlayerInfo[i].Device = players[i].device;
        PlayerInfo[i].CardId = i == 0 ? "alsa_output.usb-会议室.analog-stereo" : "";
        PlayerInfo[i].PanType = players[i].panType;
        PlayerInfo[i].ModuleType = players[i].moduleType;
    }
    SaveParams();

    // Copies are taken before SetUp wipes the globals.
    const TParamInfo savedParams = ParamInfo;
    const TPlayerSettingsList saved = PlayerInfo;
    SetUp();
    LoadParams();
    EXPECT_EQ(ParamInfo.CloseFlag, savedParams.CloseFlag);
    EXPECT_EQ(ParamInfo.CloseTime, savedParams.CloseTime);
    EXPECT_EQ(ParamInfo.LoginFlag, savedParams.LoginFlag);
    EXPECT_EQ(ParamInfo.MinimizeFlag, savedParams.MinimizeFlag);
    EXPECT_EQ(ParamInfo.KaveshFlag, savedParams.KaveshFlag);
    EXPECT_EQ(ParamInfo.SkinPath, savedParams.SkinPath);
    for (int i = 0; i < PlayerCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PlayerInfo[i].Title, saved[i].Title);
        EXPECT_EQ(PlayerInfo[i].StartUp, saved[i].StartUp);
        EXPECT_EQ(PlayerInfo[i].Device, saved[i].Device);
        EXPECT_EQ(PlayerInfo[i].CardId, saved[i].CardId);
        EXPECT_EQ(PlayerInfo[i].PanType, saved[i].PanType);
        EXPECT_EQ(PlayerInfo[i].ModuleType, saved[i].ModuleType);
    }
    // Booleans are written as 1 or 0, in this key order.
    EXPECT_EQ(sectionLines("Common"),
              (QStringList{"[Common]", "CloseFlag=1", "CloseTime=21:05:30", "LoginFlag=0",
                           "MinimizeFlag=1", "SkinPath=/opt/kelmarvoxen/Skins/蓝色.skn",
                           "KaveshFlag=1"}));
}

TEST_F(ConfigFileTest, SaveLeavesFolderWatchAndRandomFlagsAsTheyWere)
{
    writeRaw("[DirWatch]\n"
             "Format=   \n"
             "dir00=/srv/一楼\n"
             "Flag00=0\n"
             "; kept\n"
             "[Player一]\n"
             "Random=1\n"
             "[Common]\n"
             "LoginFlag=1\n"
             "[Player二]\n"
             "Random=0\n");
    // Captured from the planted file, with its "; kept" line, before the load and save.
    const QStringList dirWatch = sectionLines("DirWatch");
    const QStringList player1 = sectionLines("Player一");
    const QStringList player2 = sectionLines("Player二");
    LoadParams();
    ParamInfo.LoginFlag = false;
    // The DirWatch section must still come back unchanged, so SaveParams writes nothing there.
    ParamInfo.DirWatchAutoRun = true; // saved by the settings dialog, not here
    SaveParams();
    EXPECT_EQ(sectionLines("DirWatch"), dirWatch);
    EXPECT_EQ(sectionLines("Player一"), player1);
    EXPECT_EQ(sectionLines("Player二"), player2);
    EXPECT_TRUE(sectionLines("Common").contains("LoginFlag=0"));
}

TEST_F(ConfigFileTest, FolderWatchKeys)
{
    // A blank Format falls back to the default. The keys dir00 and FLAG01 are read whatever their
    // case. Flag00 is absent and reads as true, while FLAG01=0 reads as false.
    writeRaw("[DirWatch]\nFormat=  \nAutoRun=1\ndir00=/srv/a\nFLAG01=0\n");
    TDirWatchSettings dw = ReadDirWatch();
    EXPECT_EQ(dw.Format, DefaultDirWatchFormat); // blank counts as missing
    EXPECT_TRUE(dw.AutoRun);
    EXPECT_EQ(dw.Dirs[0], "/srv/a");
    EXPECT_TRUE(dw.Flags[0]);
    EXPECT_FALSE(dw.Flags[1]);

    dw.Format = "*.mp3";
    dw.Dirs[0] = "/srv/b";
    dw.Dirs[1] = "/srv/二楼";
    // Keys already present keep their place and spelling. Missing ones, Flag00 and Dir01, are
    // appended at the end of the section.
    WriteDirWatch(dw);
    EXPECT_EQ(sectionLines("DirWatch"),
              (QStringList{"[DirWatch]", "Format=*.mp3", "AutoRun=1", "dir00=/srv/b", "FLAG01=0",
                           "Flag00=1", "Dir01=/srv/二楼"}));
    const TDirWatchSettings again = ReadDirWatch();
    EXPECT_EQ(again.Format, "*.mp3");
    EXPECT_EQ(again.Dirs[1], "/srv/二楼");
}

TEST_F(ConfigFileTest, RandomFlagsSurviveARestart)
{
    // Covers all four combinations. Comparing bytes taken after the writes with bytes after the
    // reads shows reading changes nothing.
    const bool cases[][2] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& flags : cases) {
        SCOPED_TRACE(testing::Message() << flags[0] << flags[1]);
        WriteRandomFlag(0, flags[0]);
        WriteRandomFlag(1, flags[1]);
        const QByteArray stored = readRaw();
        EXPECT_EQ(ReadRandomFlag(0), flags[0]);
        EXPECT_EQ(ReadRandomFlag(1), flags[1]);
        EXPECT_EQ(readRaw(), stored); // reading writes nothing back
    }
}

TEST_F(ConfigFileTest, OlderInstallationFileInGb18030)
{
    ASSERT_TRUE(QFile::copy(kvtest::fixture("legacy-gb18030.ini"), ConfigFileName()));
    // Gives the owner write permission on the copy so the later SaveParams can rewrite it.
    QFile::setPermissions(ConfigFileName(), QFile::ReadOwner | QFile::WriteOwner);
    LoadParams();
    EXPECT_TRUE(ParamInfo.CloseFlag);
    EXPECT_EQ(ParamInfo.CloseTime, "22:30:00");
    EXPECT_FALSE(ParamInfo.LoginFlag);
    EXPECT_TRUE(PlayerInfo[0].StartUp);
    EXPECT_EQ(PlayerInfo[1].Device, 1);
    EXPECT_EQ(PlayerInfo[0].Title, "一楼会议室");
    EXPECT_EQ(PlayerInfo[1].Title, "二楼东侧走廊");
    EXPECT_EQ(ReadDirWatch().Dirs[1], "/srv/广播/二楼");
    EXPECT_TRUE(ReadRandomFlag(1));

    // After a save and reload, the title still decodes and the Format from the old file is kept,
    // since SaveParams leaves DirWatch as it was.
    SaveParams();
    SetUp();
    LoadParams();
    EXPECT_EQ(PlayerInfo[1].Title, "二楼东侧走廊");
    EXPECT_EQ(ReadDirWatch().Format, "*.mp3;*.wav");
}

} // namespace
