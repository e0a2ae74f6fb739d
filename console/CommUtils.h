#pragma once
// Program-wide state of the console and the folders it works in. Created by
// CommUtilsStart() before the main window, released by CommUtilsEnd().
#include "CommType.h"
#include "Folders.h"

#include <QDate>
#include <QString>
#include <QStringList>

extern TPlayerInformation PlayerInfo[PlayerCount];
// Full paths of the entries of each list, in list order (0, 1: manual lists; 2: all-call).
extern QStringList PathLists[ListCount];
extern QStringList SoundCardNames;
extern TParamInfo ParamInfo;
extern TUserInfo CurrentUser;

// All-call broadcast state.
extern uint8_t AllCallFlags[PlayerCount];
extern int16_t AllCallLead;
extern bool AllCallActive;
extern QString AllCallFile;

extern const QString AppTitle; // "计算机多路Corvanta"

// Today's date parts for the library keys: set when the main window is built and at a
// change of date.
struct TDateParts {
    int16_t WeekDay = 1; // 1 = Sunday … 7 = Saturday
    int16_t Day = 1;     // 1..31
    int16_t Month = 1;   // 1..12
};
extern TDateParts Today;
TDateParts DatePartsOf(const QDate& date);

// A time of day as "%.2d:%.2d:%.2d"; times are compared as these texts.
QString TimeText(const QTime& time);
// The date label: "2026年 12月 15日 周二".
QString DateText(const QDate& date);
// A length in milliseconds as "%.2d:%.2d" minutes and seconds (minutes not limited to 59).
QString MinSecText(qint64 ms);

// Start: operator record, all-call state, player defaults, path lists, settings from
// the configuration file, card list, random generator.
void CommUtilsStart();
void CommUtilsEnd();
// ParamInfo and the players' settings from the configuration file, and back.
void LoadParams();
void SaveParams();
// The settings part of every player record.
TPlayerSettingsList PlayerSettings();
// Player record defaults, as before the configuration file is read.
void ResetPlayerDefaults();
