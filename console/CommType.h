#pragma once
// Types shared across the console: the player record with its current event and event
// file list, the common settings, the signed-in operator, and the name tables.
#include "ConfigFile.h"
#include "Numerals.h"
#include "UserInfo.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// List numbers: 0 and 1 are the players' manual lists, 2 the all-call list.
constexpr int AllCallList = 2;
constexpr int ListCount = 3;
// All-call lead player value meaning "none".
constexpr int16_t NoLeadPlayer = 3;

struct TEventInformation {
    QString StartTime = QStringLiteral("00:00:00");
    QString EndTime = QStringLiteral("23:59:59");
    QString EventID;
    QString EventName;
    int32_t EventIndex = -1;
    int16_t PlayMode = 0; // 0 once each in order, 1 random repeating, 2 in order repeating
    int16_t Volume = 100; // 0..100
};

// One audio file of the current event. The whole path is kept, however long.
struct TEventFileEntry {
    QString Path;
    int16_t PlayTimes = 0;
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
