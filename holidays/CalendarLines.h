#pragma once
// The content lines of a calendar file, checked before libical sees them: libical reads
// on past what it cannot read (it records the fault in the component) and knows no line
// numbers. Here the file is unfolded with a count of the file's lines, and every line is
// checked as UTF-8, as a content line (name, parameters, value), for its place among the
// BEGIN and END lines, and by libical as a property; the dates of the properties that
// place an event are checked strictly. The first fault raises EHolidayCalendar with its
// line.
#include <QByteArray>
#include <QHash>
#include <QList>

// One VEVENT of a calendar: the lines where it and its properties begin.
struct TEventLines {
    int begin = 0;
    // Upper-case property name → line of its first occurrence.
    QHash<QByteArray, int> properties;
    int lineOf(const QByteArray& name) const { return properties.value(name, begin); }
};

// One VCALENDAR of the file: its lines unfolded and CRLF-ended, for libical's parser,
// without the lines it may ignore (properties it does not know, empty values); its
// VEVENTs in the order of the file.
struct TCalendarText {
    int begin = 0;
    QByteArray text;
    QList<TEventLines> events;
};

// The calendars of a file; raises EHolidayCalendar at the first fault.
QList<TCalendarText> ReadCalendarLines(const QByteArray& file);
