#pragma once
// Program-wide state of the console and the folders it works in. Created by
// CommUtilsStart() before the main window, released by CommUtilsEnd().
#include "CommType.h"
#include "Folders.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The players' settings as the configuration file gives them; the console core takes
// them over when it is made (TConsoleCore::Info holds each player's record).
extern TPlayerSettings PlayerSettings[PlayerCount];
extern QStringList SoundCardNames; // "[一]name", in the sound output's order
extern QStringList SoundCardIds;   // the same cards' identifiers
// Where the card of a player's setting is in SoundCardNames: its card wherever that is
// now, else (a card not plugged in, a setting without an identifier) the setting's
// place wrapped round the list.
int CardPosition(const TPlayerSettings& settings);
// Whether the card of a player's setting is in the list.
bool CardPresent(const TPlayerSettings& settings);
extern TParamInfo ParamInfo;
extern TUserInfo CurrentUser;

extern const QString AppTitle; // "计算机多路Corvanta"

// Today's date parts for the library keys: set when the main window is built and at a
// change of date.
struct TDateParts {
    int16_t WeekDay = 1; // 1 = Sunday … 7 = Saturday
    int16_t Day = 1;     // 1..31
    int16_t Month = 1;   // 1..12
    int16_t Year = 2000; // for the day rules
};
extern TDateParts Today;
TDateParts DatePartsOf(const QDate& date);

// A time of day as "%.2d:%.2d:%.2d"; times are compared as these texts.
QString TimeText(const QTime& time);
// The date label: "2026年 12月 15日 周二".
QString DateText(const QDate& date);
// A length in milliseconds as "%.2d:%.2d" minutes and seconds (minutes not limited to 59).
QString MinSecText(qint64 ms);

// Start: operator record, player defaults, settings from the configuration file, card
// list.
void CommUtilsStart();
void CommUtilsEnd();
// ParamInfo and PlayerSettings from the configuration file, and back.
void LoadParams();
void SaveParams();
// PlayerSettings as the configuration file's list.
TPlayerSettingsList PlayerSettingsList();
// Player settings defaults, as before the configuration file is read.
void ResetPlayerDefaults();
