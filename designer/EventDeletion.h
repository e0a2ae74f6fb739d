#pragma once
// Removing an event with everything that names it.
#include <QString>

// Deletes the event's FileLib rows, its Timerlib entries and its EventLib row in the
// schedule database of dataDir, in one transaction: either all go or, when a step fails,
// none does and it raises EDatabaseError.
void DeleteEventEverywhere(const QString& dataDir, const QString& eventId);
