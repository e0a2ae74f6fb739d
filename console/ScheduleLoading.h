#pragma once
// Loading a player's events of today from the schedule tables into its event list, and
// an event's files into its event file list. The queries are those of the data module
// DM; the date parts are Today's and the time of day is the clock's.
#include <QString>
#include <functional>

struct TPlayerSlot;

// Fills the slot's event list with the player's events of today in ascending start time
// (columns: start, end, name, EventID, PlayMode, Volume) and sets the player's
// EventIndex to -1. An event already under way when it is the first of the day starts
// again two seconds from now. When the tables cannot be read the operator is told, the
// list stays empty and the result is false; an empty day is a success.
bool LoadTodaySchedule(int player, TPlayerSlot& slot);
// LoadTodaySchedule until it succeeds, at most `attempts` times.
bool LoadTodayScheduleRetrying(int player, TPlayerSlot& slot, int attempts = 101);

// Fills the player's event file list with the event's files in play order, skipping
// files that do not exist, then hands the player to playNextEventFile. Raises
// EDatabaseError, with the list left empty, when the files cannot be read.
void LoadEventFiles(int player, const QString& eventId,
                    const std::function<void(int player)>& playNextEventFile);

// The text shown when the schedule cannot be read.
QString ScheduleFailureText();
