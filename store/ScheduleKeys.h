#pragma once
// Keys of the calendar libraries and the template type codes stored with them, and the
// number texts of events and of an event's files.
#include <QString>

enum TTemplateType { TemplateDay = 0, TemplateWeek = 1, TemplateMonth = 2, TemplateYear = 3 };

// The key of one library, upper case: DAY00; WEEK01..WEEK07 (weekday 1 = Sunday, taken
// modulo 8); MONTH01..MONTH31 (day taken modulo 32); YEARmmdd (month modulo 13, day
// modulo 32). Empty for any other template type.
QString LibraryKey(int templateType, int first = 0, int second = 0);
// The template type as two digits: "00" day … "03" year.
QString TemplateTypeCode(int templateType);

struct TLibraryRef {
    QString Id;        // library key
    QString EventType; // template type code
};
// The library that a template type selects on a date given by its parts (weekday
// 1 = Sunday … 7 = Saturday, day of the month, month).
TLibraryRef LibraryOfDate(int templateType, int weekDay, int day, int month);

// "%.8d" and "%.4d".
QString EventIdText(int number);
QString PlayDegreeText(int number);
