#pragma once
// Published holiday calendars (iCalendar files, as schools and governments publish them)
// read into day rules: every VEVENT becomes a day off for all players, named by its
// SUMMARY and known by its UID.
//
// - An all-day event covers DTSTART up to the day before DTEND (DTEND is exclusive), one
//   day without DTEND; a timed event covers every date it touches, counted in the wall
//   time of its own zone (a DTSTART with TZID as written, a DTEND in another zone moved
//   into the start's); a time in UTC is counted in the calendar's zone (X-WR-TIMEZONE)
//   or, without one, in this machine's.
// - RRULE:FREQ=YEARLY (at most restating DTSTART's month and day) is one repeating rule.
//   A repetition that ends (COUNT or UNTIL), and RDATE, become one rule per date, with
//   the UID "<UID>#<first date as yyyyMMdd>"; EXDATE leaves dates out. A repetition
//   without end of any other kind, a yearly one with RDATE or EXDATE, more than
//   MaxOccurrences occurrences, a cancelled event (STATUS:CANCELLED) and a change of one
//   occurrence (RECURRENCE-ID) are left out, each with its reason; so is an event whose
//   UID came before in the file.
// - An event without UID gets a stable one made from its SUMMARY, dates and RRULE
//   ("nouid-<hash>@kelmarvoxen"); a UID longer than the table holds is replaced by
//   "sha256-<hash of the UID>".
// - Names are cut to DayRuleNameLength characters, never inside a character; an event
//   without SUMMARY is named "节假日".
#include "DayRules.h"
#include "KvError.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// A calendar file that is not valid iCalendar; message names the line (1-based, of the
// file as stored, before unfolding) and what is wrong, for the operator. Line 0 is the
// file as a whole (empty, too large).
class EHolidayCalendar : public EKvError
{
public:
    EHolidayCalendar(int line, const QString& what);
    int line() const { return m_line; }

private:
    int m_line;
};

// The largest calendar file read.
constexpr qsizetype MaxCalendarBytes = 8 * 1024 * 1024;
// The most occurrences one event may have.
constexpr int MaxOccurrences = 1000;
// The longest name and UID the table DayRule holds, in characters.
constexpr int DayRuleNameLength = 50;
constexpr int DayRuleUidLength = 255;

// The day-off rules a calendar describes (Uid set, RuleID empty), without writing
// anything. Raises EHolidayCalendar. The events left out are logged, and listed in
// skipped when given ("第 12 行 “清明节”: reason").
QList<TDayRule> ReadHolidayCalendar(const QByteArray& text, QStringList* skipped = nullptr);
