#pragma once
// Reading a player's events of today from the schedule tables, and an event's files.
// The queries are those of the data module DM; the date parts are Today's and the time
// of day is the clock's.
#include "CommType.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The player's events of today in ascending start time, for its template type, each with
// its files in play order, as the tables hold them. Raises EDatabaseError when the tables
// cannot be read (an empty day is no error).
QList<TScheduledEvent> ReadTodaysEventRows(int player, int templateType);
// Places the events of `date` on the real time line (StartAt, EndAt, Moved) with the
// clock's zone: each at the first time its wall time is shown that day; one whose start
// a change forward skips starts at the change and keeps its length.
void PlaceOnClock(QList<TScheduledEvent>& events, const QDate& date);
// The first event of the day (placed on the clock), if already under way, starts two
// seconds from now.
void StartFirstUnderWaySoon(QList<TScheduledEvent>& events);

// Fills the player's event file list with the files given (an event's, read with the
// day), skipping files that do not exist now; gives the paths of those skipped.
QStringList UseEventFiles(TPlayerInformation& info, const QList<TEventFileEntry>& files);
