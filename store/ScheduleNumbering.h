#pragma once
// Numbers for new events and new files of an event, found by counting down from the row
// count plus one to the first number not in use, so that a number freed by a deletion is
// taken again by the next addition.
#include "Database.h"

// "%.8d" number for a new EventLib row.
QString NewEventID(const TDatabase& schedule);
// "%.4d" PlayDegree for a new FileLib row of the event.
QString NewPlayDegree(const TDatabase& schedule, const QString& eventId);
// "%.8d" number for a new DayRule row.
QString NewDayRuleID(const TDatabase& schedule);
