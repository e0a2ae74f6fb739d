#pragma once
// The import of a holiday calendar file into the schedule's day rules. A rule is known
// by its UID: an event whose UID is stored already is passed over, never written over
// (the operator may have changed the rule since), so importing a file again adds only
// what is new in it.
#include "Database.h"
#include "HolidayCalendar.h"

#include <QString>
#include <QStringList>

struct THolidayImport {
    int added = 0;
    int known = 0;
    // The events left out, each with its reason (ReadHolidayCalendar).
    QStringList skipped;
};

// Reads the file and adds, in one transaction on the schedule database, every rule whose
// UID is not stored yet. Raises EHolidayCalendar (nothing written) or EKvError/
// EDatabaseError.
THolidayImport ImportHolidays(const TDatabase& schedule, const QString& icsPath);
