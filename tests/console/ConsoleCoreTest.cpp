// The console core on its own: no window is made. Playback, the schedule clock and the
// as-played log, on the silent back end's manual clock and the clock seam.
#include "ConsoleCore.h"
#include "AudioAnalysis.h"
#include "ConsoleFixture.h"
#include "DmData.h"
#include "PlayLog.h"
#include "Playback.h"
#include "PlaylistFile.h"
#include "ScheduleClock.h"
#include "ScheduleRows.h"
#include "SoundFiles.h"
#include "StallingFiles.h"
#include "cbDSMixerChannel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace
{

const QDate Thursday(2026, 3, 5);

class ConsoleCoreTest : public ConsoleFixture
{
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        PlayLog::SetFolder(logDir.path());
        SetupDataFolder(DataDir());
        dm = std::make_unique<TDM>();
        core = std::make_unique<TConsoleCore>();
        for (int p = 0; p < PlayerCount; ++p) {
            TcbDSMixerChannel* c = core->Channel(p);
            c->OnEnd = [this, handle = c->OnEnd](TcbDSMixerChannel* ended) {
                ++ends[ended->Tag];
                handle(ended);
            };
        }
    }
    void TearDown() override
    {
        core.reset();
        dm.reset();
        PlayLog::SetFolder(QString());
        ConsoleFixture::TearDown();
    }

    QString audioFile(const QString& name, int milliseconds)
    {
        const QString path = programDir.path() + "/" + name;
        EXPECT_TRUE(
            kvtest::writeWave(path, {8000, 1, 8}, milliseconds, [](quint32, int) { return 0; }));
        return path;
    }
    // An event of player 1 in the day library, with its files in play order.
    void addEvent(const QString& id, const QString& start, const QString& end,
                  const QStringList& files)
    {
        kvtest::addEvent(DataDir(), id, "事件" + id, start, end);
        for (int i = 0; i < files.size(); ++i)
            kvtest::addFile(DataDir(), id, QString::asprintf("%04d", i + 1), files[i]);
        kvtest::addEntry(DataDir(), "DAY00", id, 0, "00");
    }
    void tickAt(const QString& time)
    {
        Clock::setFixed(QDateTime(Thursday, QTime::fromString(time, "HH:mm:ss.zzz")));
        core->Clock().Tick();
    }
    void endOfFile(int player)
    {
        const int before = ends[player];
        for (int i = 0; i < 400 && ends[player] == before; ++i) {
            sound->Advance(TcbDSMixerChannel::TimerInterval * 441 / 10);
            core->Channel(player)->Tick();
        }
        ASSERT_GT(ends[player], before) << "the file never ended";
    }
    // The place of a player's card in the card list (-1: none) and its warning.
    void expectCard(int player, int place, const QString& warning)
    {
        EXPECT_EQ(core->Player(player).Mixer->DeviceIndex(), place) << "player " << player + 1;
        EXPECT_EQ(core->Player(player).SoundWarning, warning) << "player " << player + 1;
    }
    QString playingFile(int player)
    {
        TcbDSMixerChannel* c = core->Channel(player);
        return c->State() == TChannelState::Playing ? QFileInfo(c->FileName()).fileName()
                                                    : QString();
    }
    QStringList logLines()
    {
        QFile file(PlayLog::FileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        for (QString& line : lines)
            line = line.mid(25); // after the time
        return lines;
    }

    QTemporaryDir logDir;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TConsoleCore> core;
    int ends[PlayerCount] = {};
};

} // namespace

TEST_F(ConsoleCoreTest, TheClockPlaysAnEventAndTheLogTellsItsStartAndEnd)
{
    const QString bell = audioFile("bell.wav", 60000);
    addEvent("E1", "08:00:00", "08:00:10", {bell});
    QSignalSpy changed(core.get(), &TConsoleCore::playerChanged);
    Clock::setFixed(QDateTime(Thursday, QTime(7, 59, 0)));
    core->Clock().EnterTimedMode(0);
    ASSERT_EQ(core->Player(0).Events.size(), 1);
    EXPECT_FALSE(core->Player(0).AllCallTick);

    const QString player = PlayerName(0);
    // Ready at the tick before its second; its start is logged at the second.
    tickAt("07:59:59.504");
    EXPECT_EQ(playingFile(0), "bell.wav");
    EXPECT_EQ(logLines(), QStringList({"定时开启 " + player}));
    tickAt("08:00:00.004");
    EXPECT_EQ(playingFile(0), "bell.wav");
    EXPECT_EQ(core->Player(0).Caption, "[事件E1] bell");
    EXPECT_EQ(core->Player(0).Length, "01:00");
    EXPECT_EQ(core->Info(0).Event.EventIndex, 0);
    EXPECT_FALSE(changed.isEmpty());
    tickAt("08:00:10.004");
    EXPECT_EQ(playingFile(0), "");
    EXPECT_EQ(core->Player(0).Caption, AppTitle);

    EXPECT_EQ(
        logLines(),
        QStringList({"定时开启 " + player, "事件开始 " + player + " 「事件E1」 08:00:00-08:00:10",
                     "文件开始 " + player + " " + bell, "事件结束 " + player + " 「事件E1」"}));
    EXPECT_TRUE(QApplication::allWidgets().isEmpty());
}

// Cards that come after the start (a sound server that came late, a card plugged in):
// a player whose card stood in for the card of its setting takes it, moving and playing
// on from its place; a player on its own card plays on untouched. A card taken out is
// waited for, never replaced by another.
TEST_F(ConsoleCoreTest, CardsThatComeLaterAreTakenByThePlayersSetToThem)
{
    const QString tone = programDir.path() + "/tone.wav";
    ASSERT_TRUE(kvtest::writeTone(tone, {}, 440, 16384, 20000));
    PlayerSettings[0].Device = 1;
    PlayerSettings[1].Device = 2; // no third card yet: card 1 stands in
    for (int p = 0; p < PlayerCount; ++p)
        core->ApplyPlayerSettings(p);
    core->CheckSound();
    EXPECT_EQ(core->Player(1).SoundWarning, "所选声卡未找到,暂用[一]Card1");
    sound->SetCapture(true);
    const auto play = [this](uint32_t ms) {
        sound->Advance(ms * 441 / 10);
        for (int p = 0; p < PlayerCount; ++p)
            core->Channel(p)->Tick();
    };
    for (int p = 0; p < PlayerCount; ++p)
        core->Playback().StartFile(p, tone);
    for (int i = 0; i < 5; ++i)
        play(400);
    const int place0 = core->Channel(0)->Position(), place1 = core->Channel(1)->Position();
    ASSERT_GT(place1, 1500);
    const qsizetype opened = sound->OpenedCards().size();

    sound->ChangeCards({"Card1", "Card2", "Card3"});
    core->CheckSound();
    EXPECT_EQ(SoundCardNames, QStringList({"[一]Card1", "[二]Card2", "[三]Card3"}));
    EXPECT_EQ(core->Player(1).SoundWarning, "");
    EXPECT_EQ(core->Player(0).Mixer->DeviceIndex(), 1);
    EXPECT_EQ(core->Player(1).Mixer->DeviceIndex(), 2);
    EXPECT_EQ(sound->OpenedCards().mid(opened), QList<int>({2})); // player 2's new card only
    EXPECT_EQ(core->Channel(0)->Position(), place0);
    EXPECT_NEAR(core->Channel(1)->Position(), place1, 50);

    sound->ClearCapture();
    play(400);
    for (int p = 0; p < PlayerCount; ++p) {
        EXPECT_EQ(core->Channel(p)->State(), TChannelState::Playing) << p;
        EXPECT_NEAR(core->Channel(p)->Position(), (p == 0 ? place0 : place1) + 400, 50) << p;
    }
    EXPECT_EQ(kvtest::Peak(kvtest::SplitStereo(sound->Captured(0)).Left), 0);
    EXPECT_GT(kvtest::Peak(kvtest::SplitStereo(sound->Captured(1)).Left), 8000);
    EXPECT_GT(kvtest::Peak(kvtest::SplitStereo(sound->Captured(2)).Left), 8000);

    // Card 3 taken out and plugged in again.
    sound->ChangeCards({"Card1", "Card2"});
    core->CheckSound();
    expectCard(1, -1, "声卡已断开,等待恢复");
    expectCard(0, 1, "");
    sound->ChangeCards({"Card1", "Card2", "Card3"});
    core->CheckSound();
    expectCard(1, 2, "");
}

// A player's card is found by its identifier wherever the card list has it: a card
// plugged in before it moves it down the list, and a player whose card is not there
// stands in on the card at its setting's place, warned, until its own card comes, never
// on the card that has moved to that place.
TEST_F(ConsoleCoreTest, APlayerFindsItsCardWhereverTheListHasIt)
{
    // Chosen when the list was Card1, Card2, Card3; Card3 is not plugged in now.
    PlayerSettings[0].Device = 2;
    PlayerSettings[0].CardId = "null:Card3";
    PlayerSettings[1].Device = 1;
    PlayerSettings[1].CardId = "null:Card2";
    for (int p = 0; p < PlayerCount; ++p)
        core->ApplyPlayerSettings(p);
    core->CheckSound();
    expectCard(0, 0, "所选声卡未找到,暂用[一]Card1");
    expectCard(1, 1, "");

    // Card3 comes, listed before Card2.
    sound->ChangeCards({"Card1", "Card3", "Card2"});
    core->CheckSound();
    expectCard(0, 1, "");
    expectCard(1, 2, "");

    // A setting from before identifiers were kept goes by its place.
    PlayerSettings[1].CardId.clear();
    core->ApplyPlayerSettings(1);
    EXPECT_EQ(core->Player(1).Mixer->DeviceIndex(), 1);
}

TEST_F(ConsoleCoreTest, APlayerThatCannotSoundIsWarnedUntilItCanAgain)
{
    QSignalSpy warned(core.get(), &TConsoleCore::soundWarningChanged);
    auto warnings = [this] {
        core->CheckSound();
        return QStringList({core->Player(0).SoundWarning, core->Player(1).SoundWarning});
    };
    EXPECT_EQ(warnings(), QStringList({"", ""}));
    EXPECT_TRUE(warned.isEmpty());

    sound->SetAnswering(false);
    EXPECT_EQ(warnings(), QStringList({"声音服务器未响应,等待中", "声音服务器未响应,等待中"}));
    EXPECT_EQ(warnings(), QStringList({"声音服务器未响应,等待中", "声音服务器未响应,等待中"}));
    EXPECT_EQ(warned.size(), 2); // told once per change
    sound->SetAnswering(true);
    EXPECT_EQ(warnings(), QStringList({"", ""}));

    // Player 1's card is unplugged, then back.
    sound->LoseCards();
    core->Player(0).Mixer->NoteCardLost("unplugged");
    EXPECT_EQ(warnings(), QStringList({"声卡已断开,等待恢复", ""}));
    ASSERT_TRUE(core->Player(0).Mixer->TryReopen());
    EXPECT_EQ(warnings(), QStringList({"", ""}));
    EXPECT_EQ(warned.size(), 6);
}

TEST_F(ConsoleCoreTest, ARefusedFileIsLoggedWithTheReadersReason)
{
    const QString broken = programDir.path() + "/broken.mp3";
    ASSERT_TRUE(kvtest::writeNotAudio(broken));
    addEvent("E2", "09:00:00", "09:30:00", {broken});
    Clock::setFixed(QDateTime(Thursday, QTime(8, 0, 0)));
    core->Clock().EnterTimedMode(0);

    tickAt("09:00:00.004");
    EXPECT_EQ(playingFile(0), "");
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 3) << qPrintable(lines.join('\n'));
    EXPECT_TRUE(lines[1].startsWith("事件开始 ")) << qPrintable(lines[1]);
    const QString refused = "文件拒绝 " + PlayerName(0) + " " + broken + ": ";
    EXPECT_TRUE(lines[2].startsWith(refused)) << qPrintable(lines[2]);
    EXPECT_GT(lines[2].size(), refused.size() + 3) << "the reader's reason is missing";
}

// Player 1's file stops answering part way (a hung mount), in real time: the clock's
// ticks never wait for it, player 2's event starts at its second, and the stalled file is
// refused at the reader's deadline and logged, the event going on with its next file.
TEST_F(ConsoleCoreTest, AStalledFileHoldsNeitherTheClockNorTheOtherPlayer)
{
    core.reset();
    sound = std::make_shared<TNullSoundOutput>(QStringList{"Card1", "Card2"},
                                               TNullSoundOutput::RealTime);
    SetSoundOutput(sound);
    TcbAudioFileReader::SetDeadlineMs(600);
    // Past two and a half seconds of audio nothing more comes.
    kvtest::TStallingFiles stalling("stall.wav", 20000);
    const QString stalled = audioFile("stall.wav", 10000);
    const QString next = audioFile("next.wav", 10000);
    const QString bell = audioFile("bell.wav", 10000);
    addEvent("E1", "08:00:00", "08:00:30", {stalled, next});
    kvtest::addEvent(DataDir(), "E2", "事件E2", "08:00:02", "08:00:30");
    kvtest::addFile(DataDir(), "E2", "0001", bell);
    kvtest::addEntry(DataDir(), "DAY00", "E2", 1, "00");
    core = std::make_unique<TConsoleCore>();
    Clock::setFixed(QDateTime(Thursday, QTime(7, 59, 0)));
    core->Clock().EnterTimedMode(0);
    core->Clock().EnterTimedMode(1);

    qint64 slowestTick = 0;
    for (int i = 0; i < 9; ++i) {
        Clock::setFixed(QDateTime(Thursday, QTime(7, 59, 59, 504).addMSecs(500 * i)));
        QElapsedTimer tick;
        tick.start();
        core->Clock().Tick();
        slowestTick = std::max(slowestTick, tick.elapsed());
        QTest::qWait(500);
    }
    EXPECT_LT(slowestTick, TScheduleClock::LateTickMs) << "a tick waited for the disk";
    EXPECT_GT(stalling.Held(), 0) << "the read was not held";
    EXPECT_EQ(playingFile(1), "bell.wav");
    EXPECT_GT(core->Channel(1)->Position(), 1000);
    EXPECT_EQ(playingFile(0), "next.wav");
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains("文件拒绝 " + PlayerName(0) + " " + stalled +
                               ": The file did not answer in time."))
        << qPrintable(lines.join('\n'));
    EXPECT_TRUE(lines.contains("文件开始 " + PlayerName(0) + " " + next))
        << qPrintable(lines.join('\n'));
    core.reset();
    TcbAudioFileReader::SetDeadlineMs(0);
}

// A long list loaded at the start is there at once: its files are looked for and
// measured on the lists' own thread, an entry shows "--:--" until its length is known,
// the missing ones leave it when found missing (their lines kept), and the list is saved
// whole once, with the lengths.
TEST_F(ConsoleCoreTest, ALongListIsShownAtOnceAndMeasuredOffTheMainThread)
{
    constexpr int Present = 1500, Missing = 300;
    QList<TPlaylistEntry> entries;
    for (int i = 0; i < Present + Missing; ++i) {
        const QString path = programDir.path() + QString("/list/%1.wav").arg(i);
        if (i < Present) {
            QDir().mkpath(QFileInfo(path).path());
            ASSERT_TRUE(
                kvtest::writeWave(path, {8000, 1, 8}, 2000, [](quint32, int) { return 0; }));
        }
        entries.append({path, i % 3, i % 2 ? 0 : 7}); // every other length still unknown
    }
    ASSERT_TRUE(WritePlaylistFile(PlaylistFileName(0), entries));
    core.reset();
    core = std::make_unique<TConsoleCore>();
    TPlayList& list = core->List(0);
    ASSERT_EQ(list.Count(), Present + Missing);
    EXPECT_EQ(LengthText(list.At(1).Seconds), "--:--");
    EXPECT_EQ(LengthText(list.At(0).Seconds), "00:07");

    ASSERT_TRUE(QTest::qWaitFor([&] { return list.Count() == Present; }, 60000))
        << list.Count() << " entries";
    for (int row = 0; row < list.Count(); ++row)
        EXPECT_EQ(list.At(row).Seconds, row % 2 ? 2 : 7) << "row " << row;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.SavePending(); }, 10000));
    const QList<TPlaylistEntry> saved = ReadPlaylistFile(PlaylistFileName(0));
    ASSERT_EQ(saved.size(), Present + Missing);
    for (int i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(saved[i].Path, entries[i].Path);
        EXPECT_EQ(saved[i].Mode, entries[i].Mode);
        EXPECT_EQ(saved[i].Seconds, i >= Present ? entries[i].Seconds : i % 2 ? 2 : 7);
    }
}

TEST_F(ConsoleCoreTest, PlaybackStepsThroughAManualListByItsModes)
{
    TPlayList& list = core->List(1);
    ASSERT_TRUE(list.Add(audioFile("a.wav", 1000), 1, TEntryMode::Normal));
    ASSERT_TRUE(list.Add(audioFile("b.wav", 1000), 1, TEntryMode::Cycle));
    ASSERT_TRUE(list.Add(audioFile("c.wav", 1000), 1, TEntryMode::Breakpoint));
    QSignalSpy selected(&list, &TPlayList::SelectionMoved);

    core->Playback().NextInManualList(1, true);
    EXPECT_EQ(playingFile(1), "a.wav");
    EXPECT_TRUE(core->Info(1).ManualPlaying);
    endOfFile(1); // normal: on to b
    EXPECT_EQ(playingFile(1), "b.wav");
    endOfFile(1); // cycle: b again
    EXPECT_EQ(playingFile(1), "b.wav");
    EXPECT_EQ(list.Selected(), 1);
    list.Select(2);
    core->Playback().NextInManualList(1, true);
    endOfFile(1); // breakpoint: silent
    EXPECT_EQ(playingFile(1), "");
    EXPECT_FALSE(core->Info(1).ManualPlaying);
    EXPECT_EQ(core->Player(1).Caption, AppTitle);
    EXPECT_EQ(core->Player(1).Repeat, 0);
    EXPECT_FALSE(selected.isEmpty());
    EXPECT_TRUE(QApplication::allWidgets().isEmpty());
}
