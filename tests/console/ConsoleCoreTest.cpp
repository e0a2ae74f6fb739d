// The console core on its own: no window is made. Playback, the schedule clock and the
// as-played log, on the silent back end's manual clock and the clock seam.
#include "ConsoleCore.h"
#include "AllCall.h"
#include "AudioAnalysis.h"
#include "ConsoleFixture.h"
#include "DayRules.h"
#include "DmData.h"
#include "PlayLog.h"
#include "Playback.h"
#include "PlayerTexts.h"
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
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <algorithm>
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
        app->Data = std::make_unique<TDM>();
        core = std::make_unique<TConsoleCore>(*app);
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
        app->Data.reset();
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
    // A file of constant samples (stereo, 16 bits at 8 kHz): what a card plays of it
    // tells which file sounded.
    QString levelFile(const QString& name, int level)
    {
        const QString path = programDir.path() + "/" + name;
        EXPECT_TRUE(
            kvtest::writeWave(path, {8000, 2, 16}, 30000, [level](quint32, int) { return level; }));
        return path;
    }
    // The clock in Central Europe's zone at a UTC time on the day given.
    void setBerlinClock(const QDate& day, const QTime& utc)
    {
        Clock::setFixed(QDateTime(day, utc, Qt::UTC).toTimeZone(QTimeZone("Europe/Berlin")));
    }
    // Ticks every half second (2 ms after each whole and half second) from `from` to
    // `to` (UTC on the day given, in Central Europe's zone), the cards playing along; what
    // the first card played meanwhile, its left channel, from `from` on.
    std::vector<int16_t> runBerlinClock(const QDate& day, const QTime& from, const QTime& to)
    {
        sound->SetCapture(true);
        sound->ClearCapture();
        size_t frames = 0;
        for (QTime t = from.addMSecs(4); t <= to; t = t.addMSecs(500), frames += 22050) {
            setBerlinClock(day, t);
            core->Clock().Tick();
            sound->Advance(500 * 441 / 10);
            for (TcbDSMixerChannel* c : {core->Player(0).Channel, core->Player(0).Spare})
                if (c)
                    c->Tick();
        }
        // The card records from its first opening on: silence before that.
        auto left = kvtest::SplitStereo(sound->Captured(0)).Left;
        left.insert(left.begin(), frames - std::min(frames, left.size()), 0);
        return left;
    }
    // What was heard at a UTC time of a run that began at `from`: the level, or -1 for
    // anything that is not one file's constant level.
    static int heardAt(const std::vector<int16_t>& heard, const QTime& from, const QTime& at)
    {
        const size_t frame = size_t(from.msecsTo(at)) * 441 / 10;
        if (frame + 441 > heard.size())
            return -1;
        const auto [low, high] =
            std::minmax_element(heard.begin() + long(frame), heard.begin() + long(frame + 441));
        return *high - *low <= 4 ? *low : -1;
    }
    // The lines of the log that begin with `kind`.
    QStringList logLinesOf(const QString& kind)
    {
        return logLines().filter(QRegularExpression("^" + kind + " "));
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
    std::unique_ptr<TConsoleCore> core;
    int ends[PlayerCount] = {};
};

} // namespace

// The readouts' texts: two digits at least for each part, minutes not limited to 59.
TEST(ReadoutTexts, ElapsedAndTimeOfDay)
{
    const std::pair<qint64, const char*> elapsed[] = {
        {0, "00:00"},      {999, "00:00"},     {59999, "00:59"},    {61000, "01:01"},
        {599000, "09:59"}, {3599999, "59:59"}, {6000000, "100:00"}, {-5000, "00:00"}};
    for (const auto& [ms, text] : elapsed)
        EXPECT_EQ(MinSecText(ms), text) << ms << " ms";
    EXPECT_EQ(TimeText(QTime(0, 0, 0)), "00:00:00");
    EXPECT_EQ(TimeText(QTime(9, 5, 3)), "09:05:03");
    EXPECT_EQ(TimeText(QTime(23, 59, 59, 999)), "23:59:59");
}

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
    EXPECT_EQ(PlayerCaption(core->Player(0)), "[事件E1] bell");
    EXPECT_EQ(MinSecText(core->Player(0).LengthMs), "01:00");
    EXPECT_EQ(core->Info(0).Event.EventIndex, 0);
    EXPECT_FALSE(changed.isEmpty());
    tickAt("08:00:10.004");
    EXPECT_EQ(playingFile(0), "");
    EXPECT_EQ(PlayerCaption(core->Player(0)), AppTitle);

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
    app->Settings.Players[0].Device = 1;
    app->Settings.Players[1].Device = 2; // no third card yet: card 1 stands in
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
    EXPECT_EQ(app->Cards.Names, QStringList({"[一]Card1", "[二]Card2", "[三]Card3"}));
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
    app->Settings.Players[0].Device = 2;
    app->Settings.Players[0].CardId = "null:Card3";
    app->Settings.Players[1].Device = 1;
    app->Settings.Players[1].CardId = "null:Card2";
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
    app->Settings.Players[1].CardId.clear();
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

TEST_F(ConsoleCoreTest, ARefusedFileIsLoggedInChineseAndItsReasonInTheProgramLog)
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
    EXPECT_EQ(lines[1],
              "文件拒绝 " + PlayerName(0) + " " + broken + "：无法打开或解码，原因见程序日志");
    EXPECT_EQ(lines[2],
              "事件无声 " + PlayerName(0) + " 「事件E2」 09:00:00-09:30:00：事件的文件都无法播放");
}

// A file of an event that cannot be played (not on disk, refused by the reader) gives
// way to the event's next file, at the event's start and when a file ends; the log names
// each file that did not play, and the event's start is logged when its sound starts.
TEST_F(ConsoleCoreTest, AnEventPlaysOnWithItsNextFileAndTheLogNamesThoseThatCouldNotPlay)
{
    const QString gone = programDir.path() + "/gone.wav";
    const QString broken = programDir.path() + "/broken.mp3";
    ASSERT_TRUE(kvtest::writeNotAudio(broken));
    const QString first = audioFile("first.wav", 1000);
    const QString last = audioFile("last.wav", 60000);
    const QString broken2 = programDir.path() + "/broken2.mp3";
    ASSERT_TRUE(kvtest::writeNotAudio(broken2));
    addEvent("E1", "08:00:00", "08:30:00", {gone, broken, first, broken2, last});
    Clock::setFixed(QDateTime(Thursday, QTime(7, 59, 0)));
    core->Clock().EnterTimedMode(0);

    // Made ready a second ahead: the files that cannot play are logged then, the start
    // at the second.
    tickAt("07:59:59.004");
    const QString player = PlayerName(0);
    EXPECT_EQ(logLines().mid(1), QStringList({"文件缺失 " + player + " " + gone + "：文件不存在"}) +
                                     logLinesOf("文件拒绝"));
    EXPECT_EQ(logLinesOf("文件拒绝").size(), 1);
    EXPECT_TRUE(logLinesOf("事件开始").isEmpty());
    tickAt("08:00:00.004");
    EXPECT_EQ(playingFile(0), "first.wav");
    EXPECT_EQ(logLinesOf("事件开始"),
              QStringList({"事件开始 " + player + " 「事件E1」 08:00:00-08:30:00"}));
    EXPECT_EQ(logLines().last(), "文件开始 " + player + " " + first);

    // The first file's end: the broken file is passed over, the last one plays.
    endOfFile(0);
    EXPECT_EQ(playingFile(0), "last.wav");
    EXPECT_EQ(logLinesOf("文件拒绝").size(), 2);
    EXPECT_EQ(logLines().last(), "文件开始 " + player + " " + last);
}

// An event that sounds nothing at its start: the log says why instead of a start, and
// logs no end.
TEST_F(ConsoleCoreTest, AnEventThatCannotSoundIsLoggedSilentWithWhy)
{
    const QString broken = programDir.path() + "/broken.mp3";
    ASSERT_TRUE(kvtest::writeNotAudio(broken));
    const QString broken2 = programDir.path() + "/broken2.mp3";
    ASSERT_TRUE(kvtest::writeNotAudio(broken2));
    const QString bell = audioFile("bell.wav", 60000);
    struct Case {
        QStringList files;
        bool cardAway; // the cards taken out
        QString why;
        bool ends; // its end is logged: it will sound once the card is back
    };
    const Case cases[] = {
        {{programDir.path() + "/gone1.wav", programDir.path() + "/gone2.wav"},
         false,
         "事件的文件都不在磁盘上",
         false},
        {{}, false, "事件的文件都不在磁盘上", false},
        {{broken, broken2}, false, "事件的文件都无法播放", false},
        {{bell}, true, "声卡不可用，声卡恢复后开始播放", true},
    };
    int hour = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.why));
        const QString id = QString("S%1").arg(hour);
        const QString start = QString::asprintf("%02d:00:00", hour);
        const QString end = QString::asprintf("%02d:00:10", hour);
        addEvent(id, start, end, c.files);
        Clock::setFixed(QDateTime(Thursday, QTime(hour - 1, 30, 0)));
        core->Clock().EnterTimedMode(0);
        if (c.cardAway) {
            sound->ChangeCards({});
            core->CheckSound();
        }
        const qsizetype logged = logLines().size();
        tickAt(start + ".004");
        tickAt(QString::asprintf("%02d:00:10.004", hour));
        sound->ChangeCards({"Card1", "Card2"});
        core->CheckSound();
        const QStringList lines = logLines().mid(logged);
        const QString silent =
            "事件无声 " + PlayerName(0) + " 「事件" + id + "」 " + start + "-" + end + "：" + c.why;
        EXPECT_EQ(lines.filter(QRegularExpression("^事件无声 ")), QStringList({silent}));
        EXPECT_TRUE(lines.filter(QRegularExpression("^事件开始 ")).isEmpty());
        EXPECT_EQ(lines.filter(QRegularExpression("^事件结束 ")).size(), c.ends ? 1 : 0);
        ++hour;
    }
}

// A change of the zone's clock forward (Central Europe, 29 March 2026: 02:00 becomes
// 03:00): an event before it and one after it ring at their seconds; one whose start
// the change skips rings at the change, once, for its own length, and the log says so.
// Of two that it moves onto the change, the one meant to start later rings.
TEST_F(ConsoleCoreTest, AChangeForwardStartsASkippedEventAtTheChangeForItsLength)
{
    const QDate day(2026, 3, 29);
    addEvent("A", "01:59:50", "01:59:56", {levelFile("a.wav", 1000)});
    addEvent("B0", "02:10:00", "02:10:30", {levelFile("b0.wav", 1500)}); // skipped
    addEvent("B", "02:30:00", "02:30:06", {levelFile("b.wav", 2000)});   // skipped
    addEvent("C", "03:00:10", "03:00:14", {levelFile("c.wav", 3000)});
    setBerlinClock(day, QTime(0, 59, 0)); // 01:59:00 there
    core->Clock().EnterTimedMode(0);

    const QTime from(0, 59, 45);
    const auto heard = runBerlinClock(day, from, QTime(1, 0, 20));
    // UTC times: A at 00:59:50, the change (03:00:00 there) at 01:00:00, C at 01:00:10.
    const struct {
        QTime at;
        int level;
    } expected[] = {{{0, 59, 49, 500}, 0},   {{0, 59, 50, 100}, 1000}, {{0, 59, 55, 900}, 1000},
                    {{0, 59, 56, 100}, 0},   {{0, 59, 59, 900}, 0},    {{1, 0, 0, 100}, 2000},
                    {{1, 0, 5, 900}, 2000},  {{1, 0, 6, 100}, 0},      {{1, 0, 9, 900}, 0},
                    {{1, 0, 10, 100}, 3000}, {{1, 0, 13, 900}, 3000},  {{1, 0, 14, 100}, 0}};
    for (const auto& e : expected)
        EXPECT_EQ(heardAt(heard, from, e.at), e.level) << qPrintable(e.at.toString("HH:mm:ss.zzz"));

    const QString player = PlayerName(0);
    EXPECT_EQ(logLinesOf("事件开始"),
              QStringList({"事件开始 " + player + " 「事件A」 01:59:50-01:59:56",
                           "事件开始 " + player + " 「事件B」 02:30:00-02:30:06",
                           "事件开始 " + player + " 「事件C」 03:00:10-03:00:14"}));
    EXPECT_EQ(
        logLinesOf("事件顺延"),
        QStringList({"事件顺延 " + player +
                     " 「事件B」 原定02:30:00开始，时钟拨快跳过了这一时刻，改在03:00:00开始"}));
    EXPECT_EQ(logLinesOf("事件未播放"),
              QStringList(
                  {"事件未播放 " + player +
                   " 「事件B0」 "
                   "02:10:00-02:10:30：时钟拨快跳过了开始时刻，与「事件B」同时顺延，只播放后者"}));
}

// A change of the zone's clock back (Central Europe, 25 October 2026: 03:00 becomes
// 02:00 again): an event in the repeated hour rings at the first time its second comes
// and not at the second; one before the change rings once. A console started within
// the repeated hour starts nothing whose second came before the change.
TEST_F(ConsoleCoreTest, AChangeBackRingsEachEventOnlyAtTheFirstTimeItsSecondComes)
{
    const QDate day(2026, 10, 25);
    addEvent("Q", "02:00:05", "02:00:09", {levelFile("q.wav", 1000)});
    addEvent("P", "02:59:50", "02:59:54", {levelFile("p.wav", 2000)});
    setBerlinClock(day, QTime(0, 0, 0)); // 02:00:00 there, the first time
    core->Clock().EnterTimedMode(0);

    // UTC times: the first 02:00 there is 00:00, the second 01:00.
    struct Window {
        QTime from, to;
        QList<std::pair<QTime, int>> expected;
    };
    const Window windows[] = {
        {{0, 0, 0},
         {0, 0, 12},
         {{{0, 0, 4, 900}, 0},
          {{0, 0, 5, 100}, 1000},
          {{0, 0, 8, 900}, 1000},
          {{0, 0, 9, 100}, 0}}},
        {{0, 59, 45},
         {1, 0, 12},
         {{{0, 59, 50, 100}, 2000},
          {{0, 59, 53, 900}, 2000},
          {{0, 59, 54, 100}, 0},
          {{1, 0, 4, 900}, 0},
          {{1, 0, 5, 100}, 0},
          {{1, 0, 8, 900}, 0}}},
        {{1, 59, 45}, {2, 0, 0}, {{{1, 59, 50, 100}, 0}, {{1, 59, 53, 900}, 0}}},
    };
    for (const Window& w : windows) {
        const auto heard = runBerlinClock(day, w.from, w.to);
        for (const auto& [at, level] : w.expected)
            EXPECT_EQ(heardAt(heard, w.from, at), level) << qPrintable(at.toString("HH:mm:ss.zzz"));
    }
    const QString player = PlayerName(0);
    const QStringList started = {"事件开始 " + player + " 「事件Q」 02:00:05-02:00:09",
                                 "事件开始 " + player + " 「事件P」 02:59:50-02:59:54"};
    EXPECT_EQ(logLinesOf("事件开始"), started);

    // Started again within the repeated hour, after the change: Q's second came before.
    setBerlinClock(day, QTime(1, 0, 2)); // 02:00:02 there, the second time
    core->Clock().EnterTimedMode(0);
    const QTime from(1, 0, 2);
    const auto heard = runBerlinClock(day, from, QTime(1, 0, 12));
    EXPECT_EQ(heardAt(heard, from, QTime(1, 0, 6)), 0);
    EXPECT_EQ(logLinesOf("事件开始"), started);
}

TEST_F(ConsoleCoreTest, TheLogTellsTimedModeAtStartAndMarksTheAllCallsFiles)
{
    core.reset();
    app->Settings.Players[1].StartUp = true;
    core = std::make_unique<TConsoleCore>(*app);
    EXPECT_EQ(logLines(), QStringList{"定时开启 " + PlayerName(1) + "（程序启动，自动启动）"});

    const QString call = audioFile("call.wav", 1000);
    ASSERT_TRUE(core->List(AllCallList).Add(call, 1, TEntryMode::Normal));
    core->SetAllCallTick(0, true);
    core->AllCall().Play();
    ASSERT_EQ(playingFile(0), "call.wav");
    EXPECT_EQ(logLines().last(), "文件开始 " + PlayerName(0) + " " + call + "（全呼广播）");
    core->AllCall().Stop();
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
    core = std::make_unique<TConsoleCore>(*app);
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
                               "：无法打开或解码，原因见程序日志"))
        << qPrintable(lines.join('\n'));
    EXPECT_TRUE(lines.contains("文件开始 " + PlayerName(0) + " " + next))
        << qPrintable(lines.join('\n'));
    core.reset();
    TcbAudioFileReader::SetDeadlineMs(0);
}

// A file still opening at its event's second (a slow mount), in real time: the log
// writes the event's and the file's start when the file opens and is heard, not at the
// second meant; a file that never opens is refused and the event's start comes with the
// next file that sounds.
TEST_F(ConsoleCoreTest, AStartIsLoggedWhenItsFileOpensNotWhenItWasMeant)
{
    struct Case {
        const char* name;
        bool opens; // the held opening goes on before the reader's deadline
    };
    const QString slow = audioFile("slow.wav", 10000);
    const QString next = audioFile("next.wav", 10000);
    addEvent("E1", "08:00:00", "08:00:30", {slow, next});
    for (const Case& c : {Case{"opens late", true}, Case{"never opens", false}}) {
        SCOPED_TRACE(c.name);
        core.reset();
        const qsizetype before = logLines().size();
        // The case's own lines of the log that begin with `kind` (all with none).
        const auto linesOf = [&](const QString& kind = QString()) {
            const QStringList lines = logLines().mid(before);
            return kind.isEmpty() ? lines
                                  : lines.filter(QRegularExpression("^" + kind + " "));
        };
        sound = std::make_shared<TNullSoundOutput>(QStringList{"Card1", "Card2"},
                                                   TNullSoundOutput::RealTime);
        SetSoundOutput(sound);
        TcbAudioFileReader::SetDeadlineMs(c.opens ? 5000 : 600);
        kvtest::TStallingFiles stalling("slow.wav", 0); // its first read is held
        core = std::make_unique<TConsoleCore>(*app);
        Clock::setFixed(QDateTime(Thursday, QTime(7, 59, 0)));
        core->Clock().EnterTimedMode(0);

        tickAt("07:59:59.504"); // made ready: its opening is held
        QTest::qWait(300);
        tickAt("08:00:00.004"); // its second
        EXPECT_GT(stalling.Held(), 0) << "the opening was not held";
        EXPECT_EQ(linesOf("事件开始"), QStringList()) << "logged before it was heard";
        EXPECT_EQ(linesOf("文件开始"), QStringList());
        if (c.opens)
            stalling.Release();
        const QString heard = c.opens ? slow : next;
        const QString fileLine = "文件开始 " + PlayerName(0) + " " + heard;
        QElapsedTimer waited;
        waited.start();
        while (!linesOf().contains(fileLine) && waited.elapsed() < 5000)
            QTest::qWait(50);
        const QStringList lines = linesOf();
        const qsizetype eventAt = lines.indexOf(QRegularExpression("事件开始 .*事件E1.*"));
        EXPECT_GE(eventAt, 0) << qPrintable(lines.join('\n'));
        EXPECT_EQ(lines.indexOf(fileLine), eventAt + 1) << qPrintable(lines.join('\n'));
        EXPECT_EQ(linesOf("文件开始").size(), 1) << qPrintable(lines.join('\n'));
        EXPECT_EQ(linesOf("文件拒绝").size(), c.opens ? 0 : 1) << qPrintable(lines.join('\n'));
        EXPECT_EQ(playingFile(0), QFileInfo(heard).fileName());
        core.reset();
    }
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
    core = std::make_unique<TConsoleCore>(*app);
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
    EXPECT_EQ(PlayerCaption(core->Player(1)), AppTitle);
    EXPECT_EQ(core->Player(1).Repeat, 0);
    EXPECT_FALSE(selected.isEmpty());
    EXPECT_TRUE(QApplication::allWidgets().isEmpty());
}

TEST_F(ConsoleCoreTest, ADayRuleSilencesOrRedirectsTheDayFromItsLoadAndTheLogSaysWhich)
{
    // Player 1 reads the week libraries, player 2 the day library; today is a Thursday.
    kvtest::addEvent(DataDir(), "E1", "日库铃", "11:00:00", "11:00:10");
    kvtest::addEntry(DataDir(), "DAY00", "E1", 1, "00");
    kvtest::addEvent(DataDir(), "E4", "周四铃", "11:00:00", "11:00:10");
    kvtest::addEntry(DataDir(), LibraryKey(TemplateWeek, 5), "E4", 0, "01");
    kvtest::addEvent(DataDir(), "E2", "周一铃", "11:00:00", "11:00:10");
    kvtest::addEntry(DataDir(), LibraryKey(TemplateWeek, 2), "E2", 0, "01");
    core->Info(0).ModuleType = TemplateWeek;
    core->Info(1).ModuleType = TemplateDay;
    Clock::setFixed(QDateTime(Thursday, QTime(7, 0, 0)));
    core->Clock().EnterTimedMode(0);
    core->Clock().EnterTimedMode(1);
    const auto names = [this](int player) {
        QStringList found;
        for (const TScheduledEvent& e : core->Player(player).Events)
            found.append(e.EventName);
        return found;
    };
    const auto addRule = [this](const char* name, int player, TDayRuleKind kind, int weekDay) {
        const QString today = Thursday.toString(Qt::ISODate);
        kvtest::addDayRule(DataDir(), QString::fromUtf8(name), today, today, false, player,
                           kind == TDayRuleKind::MakeUp ? weekDay : 0);
    };
    const auto dropRules = [this] {
        const TDatabase schedule = TDatabase::open(DataDir(), ScheduleDatabase);
        for (const TDayRule& rule : ReadDayRules(schedule))
            DeleteDayRule(schedule, rule.RuleID);
    };
    const QString one = PlayerName(0), two = PlayerName(1);
    EXPECT_EQ(names(0), QStringList{"周四铃"});
    EXPECT_EQ(names(1), QStringList{"日库铃"});
    EXPECT_EQ(core->DayRuleText(0), "");

    QSignalSpy ruleChanged(core.get(), &TConsoleCore::dayRuleChanged);
    const struct {
        const char* name;
        int player;
        TDayRuleKind kind;
        int weekDay;
        QStringList one, two;
        QString textOne, textTwo;
        QString logged;
    } cases[] = {
        // A make-up day running Monday's timetable: the week library of Monday for player
        // 1, nothing else for the day-template player.
        {"补课",
         AllPlayers,
         TDayRuleKind::MakeUp,
         2,
         {"周一铃"},
         {"日库铃"},
         "今日调休: 按星期一上课",
         "",
         "今日调休 " + one + ": 补课, 按星期一的周库播放"},
        // A day off for player 2 alone.
        {"运动会",
         1,
         TDayRuleKind::DayOff,
         0,
         {"周一铃"},
         {},
         "今日调休: 按星期一上课",
         "今日休息: 运动会",
         "今日休息 " + two + ": 运动会, 不播放定时事件"},
        // A day off for all beats no rule for one player, not the one for player 2.
        {"停电",
         AllPlayers,
         TDayRuleKind::DayOff,
         0,
         {"周一铃"},
         {},
         "今日调休: 按星期一上课",
         "今日休息: 运动会",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        addRule(c.name, c.player, c.kind, c.weekDay);
        core->RefreshTimedPlayers(); // as a change heard from the server
        EXPECT_EQ(names(0), c.one);
        EXPECT_EQ(names(1), c.two);
        EXPECT_EQ(core->DayRuleText(0), c.textOne);
        EXPECT_EQ(core->DayRuleText(1), c.textTwo);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(logLines().contains(c.logged)) << qPrintable(logLines().join('\n'));
        }
    }
    EXPECT_EQ(ruleChanged.size(), 3); // both players at the first rule, player 2 at its own

    // Rules removed: the day as usual again, said once per player.
    dropRules();
    core->RefreshTimedPlayers();
    EXPECT_EQ(names(0), QStringList{"周四铃"});
    EXPECT_EQ(names(1), QStringList{"日库铃"});
    EXPECT_EQ(core->DayRuleText(1), "");
    EXPECT_EQ(logLines().count("今日按平常日程 " + two), 1);
}
