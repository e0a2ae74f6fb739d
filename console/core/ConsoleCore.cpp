/*
 * Builds and drives the console core. The constructor makes the parts first, so the callbacks and
 * signals can reach them. It fills the card list before the players, because selecting a player's
 * card reads that list, and it makes the play lists before the players, which load them. Start()
 * then runs the schedule watch and the three timers. The clock timer drives the schedule clock,
 * the position timer drives the transport and CheckSound, and the level timer drives the meters
 * and offers the clock an extra tick. A change of the schedule or of the cards comes in through
 * signals and reaches the players that need it.
 */
#include "ConsoleCore.h"

#include "AllCall.h"
#include "Clock.h"
#include "ConsoleApp.h"
#include "ConsoleLog.h"
#include "PlayLog.h"
#include "Playback.h"
#include "ScheduleClock.h"
#include "ScheduleLoading.h"
#include "ScheduleWatch.h"
#include "SchemaVersion.h"
#include "Transport.h"
#include "cbDSMixerChannel.h"

#include <QFileInfo>
#include <QTimer>
#include <exception>

namespace
{
// Gives the timer a name and an interval but leaves it stopped until Start(); as a child of the
// owner it is deleted with the core.
QTimer* MakeTimer(QObject* owner, const char* name, int interval)
{
    auto* timer = new QTimer(owner);
    timer->setObjectName(name);
    timer->setInterval(interval);
    return timer;
}
} // namespace

TConsoleCore::TConsoleCore(TConsoleApp& app, QObject* parent) : QObject(parent), m_app(app)
{
    setObjectName("ConsoleCore");
    // Today's date parts for the library keys.
    m_today = DatePartsOf(Clock::now().date());
    // Each part gets the core itself and reaches the players and lists through it.
    m_playback = new TPlayback(*this);
    m_clock = new TScheduleClock(*this);
    m_transport = new TTransport(*this);
    m_allCall = new TAllCall(*this);
    m_watch = new TScheduleWatch(this);
    // Schedule changes reload only the timed players whose events differ (RefreshTimedPlayers).
    connect(m_watch, &TScheduleWatch::scheduleChanged, this, &TConsoleCore::RefreshTimedPlayers);
    // A lost server is logged, written to the play log and passed on to the front end; the players
    // keep the events already loaded.
    connect(m_watch, &TScheduleWatch::serverLost, this, [this](const QString& reason) {
        qCWarning(kvConsole) << "the schedule's database server is away; the players keep "
                                "today's events:"
                             << reason;
        PlayLog::Write(QStringLiteral("日程服务器无法连接，继续播放已读取的日程"));
        emit scheduleServerLost(reason);
    });
    connect(m_watch, &TScheduleWatch::serverRegained, this, [this] {
        PlayLog::Write(QStringLiteral("日程服务器已恢复连接"));
        emit scheduleServerBack();
    });
    // Playback tells the all-call part when a broadcast file ends, so m_allCall must exist before
    // any file plays.
    m_playback->AllCallFileEnded = [this](TEntryMode mode) { m_allCall->FileEnded(mode); };

    // The measuring mixer on card 0, and the card list.
    m_measureMixer = new TcbDSMixer(this);
    // The card list is filled before MakePlayer, because SelectCard places each player's card
    // through Cards.Position.
    m_measureMixer->SelectDevice(0);
    FillSoundCardNames();
    connect(TcbDSMixer::DeviceListNotifier(), &TDeviceListNotifier::DeviceListChanged, this,
            &TConsoleCore::SoundCardsChanged);

    // The lists' files are looked for and measured on a thread of their own.
    m_lengths = new TLengthMeasure(&TLengthMeasure::ReadSeconds, this);
    // The lists must exist before MakePlayer, which loads the player's own list; each list shares
    // the one length measure.
    for (int list = 0; list < ListCount; ++list) {
        m_lists[list] = new TPlayList(list, this);
        m_lists[list]->SetLengthMeasure(m_lengths);
    }
    for (int p = 0; p < PlayerCount; ++p)
        MakePlayer(p);
    // The all-call list selects its first row only when it has entries.
    m_lists[AllCallList]->Load();
    if (m_lists[AllCallList]->Count() > 0)
        m_lists[AllCallList]->Select(0);
    // Runs after the players are made; SetRandom signals only the flags that differ from the
    // default false.
    LoadRandomFlags();

    // The clock ticks every 500 ms with a precise timer, the position every 200 ms and the meters
    // every 100 ms.
    m_clockTimer = MakeTimer(this, "TimerFindTime", 500);
    m_clockTimer->setTimerType(Qt::PreciseTimer);
    m_positionTimer = MakeTimer(this, "TimerDSMixer", 200);
    m_levelTimer = MakeTimer(this, "TimerVU", 100);
    connect(m_clockTimer, &QTimer::timeout, m_clock, &TScheduleClock::Tick);
    connect(m_positionTimer, &QTimer::timeout, m_transport, &TTransport::PositionTick);
    connect(m_positionTimer, &QTimer::timeout, this, &TConsoleCore::CheckSound);
    // The level timer also calls TickIfDue, so the clock is offered a tick every 100 ms besides
    // its own 500 ms tick.
    connect(m_levelTimer, &QTimer::timeout, m_clock, &TScheduleClock::TickIfDue);
    connect(m_levelTimer, &QTimer::timeout, m_transport, &TTransport::LevelTick);
}

TConsoleCore::~TConsoleCore()
{
    // Channels and mixers are freed here explicitly, before the core's children are deleted.
    FreeAudio();
}

void TConsoleCore::MakePlayer(int p)
{
    TPlayerState& state = m_players[p];
    // Copies only the TPlayerSettings part of Info and leaves the player's other information as it
    // is.
    static_cast<TPlayerSettings&>(state.Info) = m_app.Settings.Players[p];
    state.Mixer = new TcbDSMixer(this);
    state.Mixer->Tag = p;
    // The card is chosen before the mixer is reset and before the channel is made on it.
    SelectCard(p);
    state.Mixer->Reset();
    state.Channel = new TcbDSMixerChannel(state.Mixer, this);
    // The tag lets the callbacks name the player whose channel reports.
    state.Channel->Tag = p;
    // The channel's end, opening and refusal go to playback, with the channel that reported.
    state.Channel->OnEnd = [this](TcbDSMixerChannel* channel) {
        m_playback->ChannelEnded(channel);
    };
    state.Channel->OnOpened = [this](TcbDSMixerChannel* channel) {
        m_playback->ChannelOpened(channel);
    };
    state.Channel->OnRefused = [this](TcbDSMixerChannel* channel, const QString& path,
                                      const QString& reason) {
        m_playback->ChannelRefused(channel, path, reason);
    };
    // A lost and a regained card are logged by the mixer, which knows the card and why.
    try {
        // Opening with no file readies the channel. A failure is only logged, and the player is
        // still made.
        state.Channel->Open(QString());
    } catch (const std::exception& e) {
        qCWarning(kvConsole) << "player" << p + 1 << "channel not ready:" << e.what();
    }
    m_lists[p]->Load();
    // A player that starts in timed mode is written to the play log; only players not in timed
    // mode start ticked for the all-call.
    state.Info.TimedRunning = state.Info.StartUp;
    if (state.Info.TimedRunning)
        PlayLog::TimedMode(p, true, true);
    state.AllCallTick = !state.Info.TimedRunning;
}

void TConsoleCore::Start()
{
    // The watch is started on the data folder before the timers.
    m_watch->start(DataDir());
    m_clockTimer->start();
    m_positionTimer->start();
    m_levelTimer->start();
}

void TConsoleCore::Stop()
{
    // Stops in the reverse order of Start().
    m_levelTimer->stop();
    m_positionTimer->stop();
    m_clockTimer->stop();
    m_watch->stop();
}

void TConsoleCore::FreeAudio()
{
    for (auto& state : m_players) {
        // Both the playing channel and the spare are stopped before they are deleted and set to
        // null, so calling this again is harmless.
        for (TcbDSMixerChannel** channel : {&state.Channel, &state.Spare}) {
            if (*channel)
                (*channel)->Stop();
            delete *channel;
            *channel = nullptr;
        }
        // With the spare gone, no event is left ready ahead of its second.
        state.ReadyRow = -1;
        delete state.Mixer;
        state.Mixer = nullptr;
    }
    delete m_measureMixer;
    m_measureMixer = nullptr;
}

void TConsoleCore::FillSoundCardNames()
{
    TSoundCardList& list = m_app.Cards;
    list.Names.clear();
    // Names and Ids come from two separate calls and are both replaced whole, with Names numbered
    // in the order the mixer lists the cards.
    const QStringList cards = TcbDSMixer::DeviceNames();
    for (int i = 0; i < cards.size(); ++i)
        list.Names.append(QString("[%1]%2").arg(NumeralNames.value(i), cards[i]));
    list.Ids = TcbDSMixer::DeviceGuids();
}

int TConsoleCore::CardOf(int player) const
{
    return m_app.Cards.Position(m_players[player].Info);
}

void TConsoleCore::SelectCard(int player)
{
    TPlayerState& state = m_players[player];
    state.Mixer->SelectDevice(CardOf(player));
    // Stands in when the setting's card is not listed and Position fell back to the wrapped place.
    state.CardStandsIn = !m_app.Cards.Present(state.Info);
}

void TConsoleCore::SoundCardsChanged()
{
    FillSoundCardNames();
    qCInfo(kvConsole).noquote() << "the sound cards changed:" << m_app.Cards.Names.join(", ");
    for (int p = 0; p < PlayerCount; ++p) {
        TPlayerState& state = m_players[p];
        // A mixer keeps its card by name; only a player on a stand-in moves.
        if (!state.Mixer || !state.CardStandsIn)
            continue;
        try {
            state.Mixer->ChangeCard(CardOf(p));
        } catch (const std::exception& e) {
            qCWarning(kvConsole) << "player" << p + 1 << "cannot move to its card:" << e.what();
        }
        state.CardStandsIn = !m_app.Cards.Present(state.Info);
    }
    // Re-evaluates every player's warning against the new list.
    CheckSound();
}

void TConsoleCore::CheckSound()
{
    if (m_measureMixer)
        m_measureMixer->UpdateDeviceList(); // signals SoundCardsChanged
    for (int p = 0; p < PlayerCount; ++p) {
        TPlayerState& state = m_players[p];
        QString warning;
        // The output and the card say themselves in the log when they go and come back.
        if (state.Mixer && !state.Mixer->Output()->Available())
            warning = QStringLiteral("声音服务器未响应,等待中");
        else if (state.Mixer && (state.Mixer->CardMissing() || state.Mixer->DeviceIndex() < 0))
            warning = QStringLiteral("声卡已断开,等待恢复");
        else if (state.CardStandsIn)
            // Not plugged in at the start: the player sounds on the card its setting wraps to.
            warning =
                QStringLiteral("所选声卡未找到,暂用%1").arg(m_app.Cards.Names.value(CardOf(p)));
        // Signals only a warning that changed, so the 200 ms ticks stay quiet while nothing
        // changes.
        if (warning == state.SoundWarning)
            continue;
        state.SoundWarning = warning;
        emit soundWarningChanged(p);
    }
}

void TConsoleCore::SetVolume(int player, int volume)
{
    TPlayerState& state = m_players[player];
    // Clamped to the volume bar's range: -6000 becomes -5000 and 200 becomes 0. A refused volume
    // is logged, and the change is still signalled.
    state.Volume = qBound(-5000, volume, 0);
    if (state.Channel) {
        try {
            state.Channel->SetVolume(state.Volume);
        } catch (const std::exception& e) {
            qCWarning(kvConsole) << "player" << player + 1 << "volume refused:" << e.what();
        }
    }
    emit playerChanged(player);
}

void TConsoleCore::SetRandom(int player, bool random)
{
    // An unchanged flag signals nothing.
    if (m_players[player].Random == random)
        return;
    m_players[player].Random = random;
    emit playerChanged(player);
}

void TConsoleCore::SetAllCallTick(int player, bool ticked)
{
    if (m_players[player].AllCallTick == ticked)
        return;
    m_players[player].AllCallTick = ticked;
    emit playerChanged(player);
}

void TConsoleCore::SetBroadcastVolume(int volume)
{
    m_broadcast.Volume = qBound(-5000, volume, 0);
    // While a broadcast runs, the new volume goes at once to every ticked player's channel.
    // Otherwise it is only stored.
    if (m_broadcast.Active) {
        for (int p = 0; p < PlayerCount; ++p) {
            TcbDSMixerChannel* channel = m_players[p].Channel;
            if (!m_players[p].AllCallTick || !channel)
                continue;
            try {
                channel->SetVolume(m_broadcast.Volume);
            } catch (const std::exception& e) {
                qCWarning(kvConsole) << "player" << p + 1 << "volume refused:" << e.what();
            }
        }
    }
    emit broadcastChanged();
}

void TConsoleCore::SetBroadcastRandom(bool random)
{
    // Stored without a signal.
    m_broadcast.Random = random;
}

void TConsoleCore::LoadRandomFlags()
{
    for (int p = 0; p < PlayerCount; ++p)
        SetRandom(p, ReadRandomFlag(p));
}

void TConsoleCore::SaveRandomFlags()
{
    for (int p = 0; p < PlayerCount; ++p)
        WriteRandomFlag(p, m_players[p].Random);
}

bool TConsoleCore::LoadTodaySchedule(int player, bool fromClock, const TScheduledDay* read)
{
    // An out-of-range player returns false with no signal.
    if (player < 0 || player >= PlayerCount)
        return false;
    TPlayerState& state = m_players[player];
    state.Events.clear();
    state.Started.clear();
    state.Info.Event.EventIndex = -1;
    // The clock looks at the events from this second on: none already past is caught up.
    const QDateTime now = Clock::now();
    // Rounds down to the whole second: 12:00:03.742 becomes 12:00:03.000, so events from that
    // second on are looked at.
    state.NextSecond = now.toMSecsSinceEpoch() - now.toMSecsSinceEpoch() % 1000;
    bool loaded = true;
    // The refusal text is set again only by a schema-version error, so any other outcome leaves it
    // empty.
    m_scheduleRefusal.clear();
    try {
        // Uses the day handed in when there is one, instead of reading the tables again.
        const TScheduledDay day =
            read ? *read
                 : ReadTodaysSchedule(m_app.Data.get(), m_today, player, state.Info.ModuleType);
        // Stored keeps the events as read, for RefreshTimedPlayers to compare. Events is then
        // placed on today's clock and may be adjusted.
        state.Stored = day.Events;
        state.Events = state.Stored;
        UseDayRule(player, day.Rule);
        PlaceOnClock(state.Events, now.date());
        StartFirstUnderWaySoon(state.Events);
    } catch (const EKvError& e) {
        if (dynamic_cast<const ESchemaVersion*>(&e))
            m_scheduleRefusal = e.message();
        // The clock's retries tell the operator and the log once, until a load succeeds.
        if (!(fromClock && state.ScheduleMissing)) {
            qCWarning(kvConsole) << "player" << player + 1
                                 << "cannot read today's schedule:" << e.what();
            PlayLog::Write(QStringLiteral("日程无法读取 %1：节目表无法读取，原因见程序日志")
                               .arg(PlayerName(player)));
        }
        loaded = false;
    }
    // Signalled on failure too, when the list is empty.
    emit eventListChanged(player);
    if (loaded) {
        // The recovery goes to the play log only after a failed load.
        if (state.ScheduleMissing)
            PlayLog::Write(QStringLiteral("日程已读取 %1").arg(PlayerName(player)));
        state.ScheduleMissing = false;
        return true;
    }
    // Only the clock sets ScheduleMissing. On a first clock failure the signal goes out; later
    // clock failures are quiet until a load succeeds. A load not from the clock always signals.
    const bool told = fromClock && state.ScheduleMissing;
    if (fromClock)
        state.ScheduleMissing = true;
    if (!told)
        emit scheduleUnreadable(player, fromClock);
    return false;
}

bool TConsoleCore::LoadTodayScheduleRetrying(int player, int attempts)
{
    // Each failed attempt is not from the clock, so it logs and signals scheduleUnreadable again;
    // the loop stops at the first success.
    for (int i = 0; i < attempts; ++i)
        if (LoadTodaySchedule(player))
            return true;
    return false;
}

void TConsoleCore::ShowCurrentEvent(int player, int row)
{
    emit currentEventChanged(player, row);
}

void TConsoleCore::ShowElapsed(int player, int ms)
{
    // The readouts show whole seconds: most position ticks change nothing.
    if (m_players[player].ElapsedMs != ms) {
        m_players[player].ElapsedMs = ms;
        emit positionChanged(player);
    }
    // The broadcast page follows the lead player's position.
    if (player == m_broadcast.Lead && m_broadcast.ElapsedMs != ms) {
        m_broadcast.ElapsedMs = ms;
        emit broadcastChanged();
    }
}

void TConsoleCore::UseDayRule(int player, const std::optional<TDayRule>& rule)
{
    TPlayerState& state = m_players[player];
    // Today as the core's date parts give it.
    const QDate today(m_today.Year, m_today.Month, m_today.Day);
    // The same rule on the same day logs nothing. A new date logs the same rule again.
    if (rule == state.DayRule && today == state.DayRuleDate)
        return;
    const bool had = state.DayRule.has_value();
    state.DayRule = rule;
    state.DayRuleDate = today;
    const QString who = PlayerName(player);
    if (!rule) {
        // Back to the usual schedule is logged only when a rule applied before.
        if (had)
            PlayLog::Write(QStringLiteral("今日按平常日程 %1").arg(who));
    } else if (rule->Kind == TDayRuleKind::DayOff) {
        PlayLog::Write(QStringLiteral("今日休息 %1: %2, 不播放定时事件").arg(who, rule->Name));
    } else if (state.Info.ModuleType == TemplateWeek) {
        PlayLog::Write(QStringLiteral("今日调休 %1: %2, 按%3的周库播放")
                           .arg(who, rule->Name, WeekDayName(rule->WeekDay)));
    } else {
        PlayLog::Write(
            QStringLiteral("今日调休 %1: %2, 不是周库模板, 按平常日程播放").arg(who, rule->Name));
    }
    emit dayRuleChanged(player);
}

QString TConsoleCore::DayRuleText(int player) const
{
    if (player < 0 || player >= PlayerCount)
        return {};
    const TPlayerState& state = m_players[player];
    // A make-up day changes nothing for a player without a week template.
    if (!state.DayRule || !state.Info.TimedRunning ||
        (state.DayRule->Kind == TDayRuleKind::MakeUp && state.Info.ModuleType != TemplateWeek))
        return {};
    // The leading :: calls the free DayRuleText, not this member.
    return ::DayRuleText(*state.DayRule);
}

void TConsoleCore::ReloadTimedPlayers()
{
    for (int p = 0; p < PlayerCount; ++p)
        if (m_players[p].Info.TimedRunning && !m_players[p].InBroadcast)
            m_clock->EnterTimedMode(p);
}

void TConsoleCore::RefreshTimedPlayers()
{
    for (int p = 0; p < PlayerCount; ++p) {
        TPlayerState& state = m_players[p];
        if (!state.Info.TimedRunning || state.InBroadcast)
            continue;
        TScheduledDay fresh;
        try {
            fresh = ReadTodaysSchedule(m_app.Data.get(), m_today, p, state.Info.ModuleType);
        } catch (const EKvError& e) {
            qCWarning(kvConsole) << "player" << p + 1
                                 << "keeps its events; the schedule cannot be read:" << e.what();
            continue;
        }
        // A player whose last load failed is reloaded even when the tables match.
        if (fresh.Events == state.Stored && fresh.Rule == state.DayRule && !state.ScheduleMissing)
            continue;
        qCInfo(kvConsole) << "player" << p + 1 << "loads today's events again: the schedule changed";
        // Hands the day just read to the reload.
        m_clock->EnterTimedMode(p, &fresh);
    }
}

void TConsoleCore::ApplyPlayerSettings(int player)
{
    if (player < 0 || player >= PlayerCount)
        return;
    TPlayerState& state = m_players[player];
    const TPlayerSettings& settings = m_app.Settings.Players[player];
    // Compared before Info is overwritten, which would hide the change.
    const bool cardChanged =
        settings.Device != state.Info.Device || settings.CardId != state.Info.CardId;
    static_cast<TPlayerSettings&>(state.Info) = settings;
    if (cardChanged && state.Mixer) {
        // A new card stops and closes what the player plays, then selects the card and resets the
        // mixer. A failure is only logged.
        m_playback->StopAndClose(player);
        try {
            SelectCard(player);
            state.Mixer->Reset();
        } catch (const std::exception& e) {
            qCWarning(kvConsole) << "player" << player + 1 << "cannot change its card:" << e.what();
        }
    } else if (state.Channel && !state.Channel->FileName().isEmpty()) {
        try {
            state.Channel->SetPan(PanValue(settings.PanType));
        } catch (const std::exception& e) {
            qCWarning(kvConsole) << "player" << player + 1 << "pan refused:" << e.what();
        }
    }
    emit playerChanged(player);
}

void TConsoleCore::ReloadAllCallList()
{
    // During a broadcast the ticks stay as they are.
    if (m_broadcast.Active)
        return;
    for (int p = 0; p < PlayerCount; ++p) {
        // Every player is unticked and signalled, even one already unticked.
        m_players[p].AllCallTick = false;
        emit playerChanged(p);
    }
}

bool TConsoleCore::CopyData(uint32_t wParam, const QString& path)
{
    // The decoding and saving are left to CopyDataToLists.
    return CopyDataToLists(m_lists, wParam, path);
}
