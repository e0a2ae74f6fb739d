#pragma once
// Reading a player's events of today from the schedule tables, and an event's files.
// The queries are those of the data module given; the time of day is the clock's.
#include "CommType.h"
#include "CommUtils.h"
#include "DayRules.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class TDM;

// A player's day as the tables hold it: the day rule that applies to it that day, if
// any, and its events in ascending start time, each with its files in play order.
struct TScheduledDay {
    std::optional<TDayRule> Rule;
    QList<TScheduledEvent> Events;
    bool operator==(const TScheduledDay&) const = default;
};

// The player's day of `today` for its template type, through the data module given:
// none of its events on a day off, the named weekday's week library's on a make-up day
// for a week-template player. Raises EDatabaseError when the tables cannot be read (an
// empty day is no error) or there is no data module.
TScheduledDay ReadTodaysSchedule(TDM* data, const TDateParts& today, int player, int templateType);
// The events of ReadTodaysSchedule.
QList<TScheduledEvent> ReadTodaysEventRows(TDM* data, const TDateParts& today, int player,
                                           int templateType);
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
