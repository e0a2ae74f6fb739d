#pragma once
// Types shared across the console: the named values, the player record with its current
// event and event file list, the common settings, the signed-in operator, and the name
// tables.
#include "ConfigFile.h"
#include "Numerals.h"
#include "UserInfo.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <cstdint>

// List numbers: 0 and 1 are the players' manual lists, 2 the all-call list. Plain
// numbers, as they index the lists and name the playlist files and copy-data messages.
enum TListNumber : int { ManualList1 = 0, ManualList2 = 1, AllCallList = 2, ListCount = 3 };
// All-call lead player value meaning "none".
constexpr int16_t NoLeadPlayer = 3;

// The mode of a manual or all-call list entry, as the playlist files store it: what
// follows the end of the entry's file.
enum class TEntryMode : int {
    Normal = 0,     // on to the next entry
    Cycle = 1,      // the same entry again
    Breakpoint = 2, // stop
};
constexpr int EntryModeCount = 3;
// A stored mode this console does not know plays as a normal entry.
TEntryMode EntryModeOf(int stored);

// An event's play mode, as the schedule tables store it: how its file list moves on.
enum class TPlayMode : int16_t {
    InOrderOnce = 0,      // each file once, in order
    RandomRepeating = 1,  // a random file next, round and round
    InOrderRepeating = 2, // in order, round and round
};

// The transport buttons of a player and of the all-call page, by their Tag.
enum class TButtonTag : int { Play = 1, Pause = 2, Stop = 3, Previous = 4, Next = 5 };

// One audio file of an event. The whole path is kept, however long.
struct TEventFileEntry {
    QString Path;
    int16_t PlayTimes = 0;
    bool operator==(const TEventFileEntry&) const = default;
};

// One event of a player's day, as the schedule tables give it.
struct TScheduledEvent {
    QTime StartTime = QTime(0, 0, 0);
    QTime EndTime = QTime(23, 59, 59);
    QString EventID;
    QString EventName;
    TPlayMode PlayMode = TPlayMode::InOrderOnce;
    int16_t Volume = 100; // 0..100
    // Its files in play order, read with the day's events: the event starts from memory
    // when the tables cannot be read at its second (a database server away).
    QList<TEventFileEntry> Files;
    // Its start and end as real instants (milliseconds since the epoch) on the day it was
    // loaded for (PlaceOnClock); 0 until then. Moved: the clock's change forward skipped
    // its start, so it starts at the change and lasts as long as it was meant to.
    qint64 StartAt = 0;
    qint64 EndAt = 0;
    bool Moved = false;
    bool operator==(const TScheduledEvent&) const = default;
};

// The event a player is in, with its row in the day's events.
struct TEventInformation : TScheduledEvent {
    int32_t EventIndex = -1;
};

// A player's settings, read from the configuration file, and its run state.
struct TPlayerInformation : TPlayerSettings {
    QString CurrentFile;
    bool Seeking = false;
    bool ManualPlaying = false;
    bool TimedRunning = false;
    uint8_t PlayCount = 0;
    TEventInformation Event;
    QList<TEventFileEntry> FileList;
};

// Event file list operations; each returns the count after it where it has a result.
int EventFileAdd(TPlayerInformation& player, const QString& path, int16_t playTimes);
void EventFileClear(TPlayerInformation& player);
int EventFileDrop(TPlayerInformation& player, int index);
// Moves a uniformly chosen entry to the end, then the first entry to the end.
int EventFileShuffleStep(TPlayerInformation& player);
// Moves the first entry to the end.
int EventFileRotate(TPlayerInformation& player);


// Name tables.
extern const QStringList NumeralNames;      // 24 numerals: 一 … 二四
extern const QStringList TemplateTypeNames; // by ModuleType
extern const QStringList PanNames;          // by PanType
extern const int PanValues[3];              // by PanType, hundredths of a decibel
extern const QStringList StartModeNames;    // by StartUp

// Pan value of a PanType; an out-of-range type gives the mixed value.
int PanValue(int panType);
