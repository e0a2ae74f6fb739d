#pragma once
// The console's texts of times and dates, its title, and the folders it works in.
#include "CommType.h"
#include "Folders.h"

#include <QDate>
#include <QString>
#include <QStringList>

extern const QString AppTitle; // "计算机多路Corvanta"

// A date's parts for the library keys (the console core keeps today's).
struct TDateParts {
    int16_t WeekDay = 1; // 1 = Sunday … 7 = Saturday
    int16_t Day = 1;     // 1..31
    int16_t Month = 1;   // 1..12
    int16_t Year = 2000; // for the day rules
};
TDateParts DatePartsOf(const QDate& date);

// A time of day as "%.2d:%.2d:%.2d"; times are compared as these texts.
QString TimeText(const QTime& time);
// The date label: "2026年 12月 15日 周二".
QString DateText(const QDate& date);
// A length in milliseconds as "%.2d:%.2d" minutes and seconds (minutes not limited to 59).
QString MinSecText(qint64 ms);
