#pragma once
// The console without its window. TConsoleCore owns, per player, the mixer and channel,
// the player's record, its volume, random flag and all-call tick, today's events and
// its manual list; it owns the all-call list and broadcast, the measuring channel and
// the timers of the schedule clock (TimerFindTime), the position (TimerDSMixer) and the
// meters (TimerVU). Its parts hold the behaviour: TPlayback (what plays and what plays
// next), TScheduleClock, TTransport (play, pause, stop, next, previous, seeking, the
// position and the meters) and TAllCall. Its state holds numbers and names, never a
// control's text: it tells a front end what changed through its signals, and the front
// end formats. Everything here runs on the main thread.
#include "CommType.h"
#include "CommUtils.h"
#include "DayRules.h"
#include "PlayList.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>

class QTimer;
class TcbDSMixer;
class TcbDSMixerChannel;
class TAllCall;
class TConsoleApp;
class TPlayback;
class TScheduleClock;
class TScheduleWatch;
class TTransport;

// A player's state in the core.
struct TPlayerState {
    TcbDSMixer* Mixer = nullptr;
    TcbDSMixerChannel* Channel = nullptr;
    TPlayerInformation Info;
    int Volume = 0;                // the volume bar, -5000..0
    bool Random = false;           // the manual list's random box
    bool AllCallTick = false;      // ticked in the all-call player list
    bool InBroadcast = false;      // taking part in the running broadcast
    bool EventOpen = false;        // an event started and its end not yet logged
    // An event made ready ahead of its second (its file waits on the card to sound at
    // the second): the instant of that second (milliseconds since the epoch; -1 when
    // none), and the file waiting or, when no file could sound, why, until the event's
    // start or its silence is logged at that second.
    qint64 StartsAt = -1;
    QString FileStartsAt;
    QString SilentWhy;
    // Starts logged once they are heard: the channel's file was still opening (a slow
    // mount) when it was started. The event's start line, and the file (with whether the
    // broadcast started it), wait for its opening; a refusal drops the file's.
    bool EventStartUnheard = false;
    QString FileUnheard;
    bool FileUnheardAllCall = false;
    // A busy player's next event made ready ahead of its second on a second channel of
    // the player's mixer (made when first needed): the row of that event, -1 when none.
    // The spare sounds from the second on while Channel plays up to it; at the second
    // the two change places.
    TcbDSMixerChannel* Spare = nullptr;
    int ReadyRow = -1;
    QList<TScheduledEvent> Events; // today's events in start order
    QList<TScheduledEvent> Stored; // the same as the tables held them when read
    QList<int> Started;            // rows of Events started since they were loaded
    qint64 NextSecond =
        -1; // the first second (an instant, ms since the epoch) the clock has not looked at
    bool ScheduleMissing = false;  // today's events could not be read: the clock retries
    QString SoundWarning;          // why the player cannot sound now; empty when it can
    std::optional<TDayRule> DayRule; // the day rule that applies today, as last read
    QDate DayRuleDate;               // the day DayRule was read for
    // The card of the player's setting was not in the list when the card was selected:
    // the card at the setting's place (wrapped round the list) stands in until it comes.
    bool CardStandsIn = false;
    // What the player sounds, for its panel: the shown name of the file started last
    // (empty while idle) and the event it was started for (empty for none), the play
    // position and the file's length in milliseconds (the position in whole seconds),
    // and the play count.
    bool HasFile = false;
    QString ShownFile;
    QString ShownEvent;
    int ElapsedMs = 0;
    int LengthMs = 0;
    int Repeat = 0;
};

// The all-call broadcast's state and what its page shows.
struct TBroadcastState {
    bool Active = false;
    int16_t Lead = NoLeadPlayer; // the last player that took part: its end moves on
    QString File;                // the row's file, from its start until the broadcast stops
    int Volume = 0;         // the page's volume bar, -5000..0
    bool Random = false;    // the all-call list's random box
    bool AllTicked = false; // the select-all box: every player takes part, ticks frozen
    // The lead player's play position (whole seconds) and file length, in milliseconds.
    int ElapsedMs = 0;
    int LengthMs = 0;
};

class TConsoleCore : public QObject
{
    Q_OBJECT
public:
    // Sets today's date parts, takes over the app's player settings, makes the mixers and
    // channels on the players' cards and the measuring channel (filling the app's card
    // list), loads the three lists and the random flags, and loads today's schedule for the
    // players that start in timed mode. The timers are made but not started (Start()).
    explicit TConsoleCore(TConsoleApp& app, QObject* parent = nullptr);
    ~TConsoleCore() override;

    // The settings, the card list, the operator and the data module the core works with.
    TConsoleApp& App() { return m_app; }
    // Today's date parts for the library keys: set when the core is made and at a change
    // of date.
    TDateParts& Today() { return m_today; }

    TPlayerState& Player(int player) { return m_players[player]; }
    TPlayerInformation& Info(int player) { return m_players[player].Info; }
    TcbDSMixerChannel* Channel(int player) const { return m_players[player].Channel; }
    TPlayList& List(int list) { return *m_lists[list]; }
    TBroadcastState& Broadcast() { return m_broadcast; }
    bool BroadcastActive() const { return m_broadcast.Active; }

    TPlayback& Playback() { return *m_playback; }
    TScheduleClock& Clock() { return *m_clock; }
    TTransport& Transport() { return *m_transport; }
    TAllCall& AllCall() { return *m_allCall; }
    QTimer* ClockTimer() const { return m_clockTimer; }
    QTimer* PositionTimer() const { return m_positionTimer; }
    QTimer* LevelTimer() const { return m_levelTimer; }

    // Starts and stops the three timers (the window's show and close).
    void Start();
    void Stop();
    // Stops and frees every channel, then the mixers.
    void FreeAudio();

    // The operator's settings of a player.
    void SetVolume(int player, int volume);
    void SetRandom(int player, bool random);
    void SetAllCallTick(int player, bool ticked);
    void SetBroadcastVolume(int volume);
    void SetBroadcastRandom(bool random);
    // The random boxes to and from the configuration file.
    void LoadRandomFlags();
    void SaveRandomFlags();

    // Today's events of a timed player, afresh from the tables, or those just `read`
    // from them. False, with the list empty and scheduleUnreadable signalled, when the
    // tables cannot be read.
    bool LoadTodaySchedule(int player, bool fromClock = false,
                           const struct TScheduledDay* read = nullptr);
    // What the console shows for the player's day rule today ("今日休息: 国庆节"); empty
    // without one.
    QString DayRuleText(int player) const;
    // Why the last schedule load was refused for its database's schema version (older:
    // run the setup; newer: a newer build's); empty after any other outcome.
    const QString& ScheduleRefusal() const { return m_scheduleRefusal; }
    // LoadTodaySchedule until it succeeds, at most `attempts` times.
    bool LoadTodayScheduleRetrying(int player, int attempts = 101);
    // The current event's row: selected in the event list.
    void ShowCurrentEvent(int player, int row);

    // The settings' OK: every timed player's events are loaded afresh.
    void ReloadTimedPlayers();
    // A change of the schedule (the designer closed, or a change on the database server,
    // or the server back): each timed player whose events of today differ from the
    // tables is loaded afresh; a player whose events are the same plays on undisturbed.
    // When the tables cannot be read, every player keeps the events it has.
    void RefreshTimedPlayers();
    // The watch of the schedule on the database server (idle without one).
    TScheduleWatch& ScheduleWatch() { return *m_watch; }
    // The settings dialog: a player's card, pan and caption from the app's settings, and the
    // all-call player list built again with every player unticked (each entry shows the
    // player's title). The all-call file list is not touched: it lives in memory and in
    // its file, and reading the file again could drop entries whose save had failed.
    void ApplyPlayerSettings(int player);
    void ReloadAllCallList();

    // Takes a changed card list first (a sound server that came late, a card plugged in
    // or out: SoundCardsChanged), then looks whether each player can sound (a sound
    // server answers, its card is there) and signals soundWarningChanged for each player
    // whose warning changed. The position timer calls it.
    void CheckSound();
    // The card list changed: the app's card list is filled again. A player whose card stood
    // in for one that was not there takes the card of its setting afresh (Position): it
    // moves and plays on there, or is not touched when that is the card it is on. Every
    // other player keeps its card, wherever it now stands in the list, and waits for it
    // while it is taken out.
    void SoundCardsChanged();

    // The folder watcher's copy-data message: low word of wParam the operation (0 add an
    // existing file, 1 remove it; other values are ignored), high word the list (2 or
    // more: the all-call list). The list is saved when the frames pause. False when
    // ignored.
    bool CopyData(uint32_t wParam, const QString& path);

    // Changes the parts make, told to the window.
    void NotifyPlayer(int player) { emit playerChanged(player); }
    void NotifyBroadcast() { emit broadcastChanged(); }
    void ShowProgress(int player, int permille) { emit progressChanged(player, permille); }
    void ShowLevels(int player, int left, int right) { emit levelsChanged(player, left, right); }
    void ShowBroadcastLevels(int left, int right) { emit broadcastLevelsChanged(left, right); }
    void ShowElapsed(int player, int ms);
    void ShowTime(const QTime& time) { emit timeChanged(time); }
    void ShowDate(const QDate& date) { emit dateChanged(date); }

signals:
    // A player's caption, counts, length, elapsed time, volume, random flag, all-call
    // tick or mode changed.
    void playerChanged(int player);
    void positionChanged(int player); // the elapsed time
    void progressChanged(int player, int permille);
    void levelsChanged(int player, int left, int right);
    // The clock's time of day (whole seconds), and a new date.
    void timeChanged(const QTime& time);
    void dateChanged(const QDate& date);
    // The broadcast started, stopped, moved on, or its texts changed.
    void broadcastChanged();
    void broadcastLevelsChanged(int left, int right);
    void eventListChanged(int player);
    void currentEventChanged(int player, int row);
    // The tables could not be read; fromClock: while the clock ticks, which must not
    // wait for the operator.
    void scheduleUnreadable(int player, bool fromClock);
    // The player's SoundWarning changed.
    void soundWarningChanged(int player);
    // The day rule that applies to the player today changed (DayRuleText).
    void dayRuleChanged(int player);
    // The database server of the schedule went away (the players keep today's events)
    // and came back (the events were read again).
    void scheduleServerLost(const QString& reason);
    void scheduleServerBack();

private:
    void MakePlayer(int player);
    // Takes the day rule read for the player at a load: logs and signals a change.
    void UseDayRule(int player, const std::optional<TDayRule>& rule);
    void FillSoundCardNames();
    // The player's card in the card list (the place of its setting).
    int CardOf(int player) const;
    // Selects the player's card from its setting.
    void SelectCard(int player);

    TConsoleApp& m_app;
    TDateParts m_today;
    TPlayerState m_players[PlayerCount];
    TPlayList* m_lists[ListCount] = {};
    TBroadcastState m_broadcast;
    TcbDSMixer* m_measureMixer = nullptr;
    TLengthMeasure* m_lengths = nullptr;
    QTimer* m_clockTimer = nullptr;
    QTimer* m_positionTimer = nullptr;
    QTimer* m_levelTimer = nullptr;
    TPlayback* m_playback = nullptr;
    TScheduleClock* m_clock = nullptr;
    TTransport* m_transport = nullptr;
    TAllCall* m_allCall = nullptr;
    TScheduleWatch* m_watch = nullptr;
    QString m_scheduleRefusal;
};
