#include "HolidayCalendar.h"
#include "CalendarLines.h"
#include "HolidaysLog.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <libical/ical.h>
#include <memory>

EHolidayCalendar::EHolidayCalendar(int line, const QString& what)
    : EKvError(line > 0 ? QStringLiteral("第 %1 行: %2").arg(line).arg(what) : what), m_line(line)
{
}

namespace
{
struct TComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using TComponent = std::unique_ptr<icalcomponent, TComponentFree>;

QDate dateOf(const icaltimetype& t)
{
    return QDate(t.year, t.month, t.day);
}

// The time in this machine's zone.
icaltimetype toMachineZone(const icaltimetype& t)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(
                                icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone()))
                                .toLocalTime();
    icaltimetype wall = icaltime_null_time();
    wall.year = local.date().year();
    wall.month = local.date().month();
    wall.day = local.date().day();
    wall.hour = local.time().hour();
    wall.minute = local.time().minute();
    wall.second = local.time().second();
    return wall;
}

struct TSpan {
    QDate first;
    QDate last;
};

// The calendar's own zone, in which its times in UTC are counted: X-WR-TIMEZONE, as a
// VTIMEZONE of the calendar or a zone of the system; none (this machine's) without it.
icaltimezone* calendarZone(icalcomponent* calendar)
{
    for (icalproperty* p = icalcomponent_get_first_property(calendar, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(calendar, ICAL_X_PROPERTY)) {
        if (qstricmp(icalproperty_get_x_name(p), "X-WR-TIMEZONE") != 0)
            continue;
        const char* id = icalproperty_get_x(p);
        if (!id)
            return nullptr;
        if (icaltimezone* own = icalcomponent_get_timezone(calendar, id))
            return own;
        if (icaltimezone* system = icaltimezone_get_builtin_timezone(id))
            return system;
        qCInfo(kvHolidays) << "The calendar's zone" << id
                           << "is unknown; times in UTC count in this machine's zone";
        return nullptr;
    }
    return nullptr;
}

// The dates an occurrence from start to end covers: an all-day one up to the day before
// its (exclusive) end, at least its first day; a timed one every date it touches in the
// wall time of its start's zone, UTC counted in the calendar's zone (`zone`, or this
// machine's).
TSpan spanOf(icaltimetype start, icaltimetype end, icaltimezone* zone)
{
    if (start.is_date) {
        const QDate first = dateOf(start);
        const QDate endDate = dateOf(end);
        return {first, endDate > first ? endDate.addDays(-1) : first};
    }
    if (icaltime_is_utc(start)) {
        start = zone ? icaltime_convert_to_zone(start, zone) : toMachineZone(start);
        end = zone ? icaltime_convert_to_zone(end, zone) : toMachineZone(end);
    } else if (start.zone && end.zone && end.zone != start.zone) {
        end = icaltime_convert_to_zone(end, const_cast<icaltimezone*>(start.zone));
    }
    const QDate first = dateOf(start);
    // The end is the first instant after the event: one that falls at midnight touches
    // only the day before.
    const QDateTime from(first, QTime(start.hour, start.minute, qMin(start.second, 59)));
    const QDateTime to(dateOf(end), QTime(end.hour, end.minute, qMin(end.second, 59)));
    return {first, to > from ? to.addSecs(-1).date() : first};
}

// A name as the table holds it: blanks made single, at most DayRuleNameLength
// characters, cut where a character ends (never inside a surrogate pair or between a
// letter and its marks).
QString ruleName(const char* summary)
{
    QString name = QString::fromUtf8(summary ? summary : "").simplified();
    if (name.isEmpty())
        return QStringLiteral("节假日");
    if (name.toUcs4().size() <= DayRuleNameLength)
        return name;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
    qsizetype cut = 0;
    for (qsizetype at = characters.toNextBoundary(); at > 0; at = characters.toNextBoundary()) {
        if (QStringView(name).left(at).toUcs4().size() > DayRuleNameLength)
            break;
        cut = at;
    }
    if (cut == 0) {
        // One character of more marks than the table holds: cut between code points.
        cut = DayRuleNameLength;
        for (qsizetype points = 0, i = 0; i < name.size(); ++i)
            if (!name[i].isLowSurrogate() && ++points > DayRuleNameLength) {
                cut = i;
                break;
            }
    }
    return name.left(cut).trimmed();
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray valueOf(icalcomponent* event, icalproperty_kind kind)
{
    icalproperty* p = icalcomponent_get_first_property(event, kind);
    return p ? QByteArray(icalproperty_get_value_as_string(p)) : QByteArray();
}

// The event's UID, or a stable one made from what places it when it has none.
QString eventUid(icalcomponent* event)
{
    const QString uid = QString::fromUtf8(icalcomponent_get_uid(event)).trimmed();
    if (!uid.isEmpty())
        return uid;
    QByteArray identity = QByteArray(icalcomponent_get_summary(event));
    for (const icalproperty_kind kind :
         {ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY, ICAL_DURATION_PROPERTY, ICAL_RRULE_PROPERTY})
        identity += '\n' + valueOf(event, kind);
    return "nouid-" + sha256Hex(identity).left(32) + "@kelmarvoxen";
}

// The UID of a rule as the table holds it: the event's with the suffix, or, when that
// is too long, a hash of the event's UID with the suffix.
QString storedUid(const QString& uid, const QString& suffix)
{
    const QString whole = uid + suffix;
    if (whole.toUcs4().size() <= DayRuleUidLength)
        return whole;
    return "sha256-" + sha256Hex(uid.toUtf8()) + suffix;
}

// RRULE:FREQ=YEARLY, at most restating the start's month and day: what a yearly rule
// holds.
bool plainYearly(const icalrecurrencetype& r, const icaltimetype& start)
{
    const auto none = [](const short* list) { return list[0] == ICAL_RECURRENCE_ARRAY_MAX; };
    const auto only = [&](const short* list, int value) {
        return none(list) || (list[0] == value && list[1] == ICAL_RECURRENCE_ARRAY_MAX);
    };
    return r.freq == ICAL_YEARLY_RECURRENCE && r.interval == 1 && r.count == 0 &&
           icaltime_is_null_time(r.until) && !r.rscale && none(r.by_second) && none(r.by_minute) &&
           none(r.by_hour) && none(r.by_day) && none(r.by_year_day) && none(r.by_week_no) &&
           none(r.by_set_pos) && only(r.by_month, start.month) && only(r.by_month_day, start.day);
}

bool bounded(const icalrecurrencetype& r)
{
    return r.count > 0 || !icaltime_is_null_time(r.until);
}

// The reason an event is left out.
struct TLeftOut {
    QString reason;
};

class TEventReader
{
public:
    TEventReader(icalcomponent* calendar, QList<TDayRule>& rules, QSet<QString>& uids,
                 QStringList* skipped)
        : m_calendar(calendar), m_zone(calendarZone(calendar)), m_rules(rules), m_uids(uids),
          m_skipped(skipped)
    {
    }

    // The event's rules, all or (left out, with the reason logged) none.
    void read(icalcomponent* event, const TEventLines& lines)
    {
        m_event = event;
        m_lines = &lines;
        m_name = ruleName(icalcomponent_get_summary(event));
        m_pending.clear();
        try {
            readEvent();
            for (const TDayRule& rule : std::as_const(m_pending))
                if (m_uids.contains(rule.Uid))
                    throw TLeftOut{QStringLiteral("UID “%1” 在前面已经出现过").arg(rule.Uid)};
        } catch (const TLeftOut& left) {
            const QString text =
                QStringLiteral("第 %1 行 “%2”: %3").arg(lines.begin).arg(m_name, left.reason);
            qCWarning(kvHolidays) << "An event of the calendar is left out:" << text;
            if (m_skipped)
                m_skipped->append(text);
            return;
        }
        for (const TDayRule& rule : std::as_const(m_pending))
            m_uids.insert(rule.Uid);
        m_rules.append(m_pending);
    }

private:
    void readEvent()
    {
        if (icalcomponent_get_status(m_event) == ICAL_STATUS_CANCELLED)
            throw TLeftOut{"已取消 (STATUS:CANCELLED)"};
        if (icalcomponent_get_first_property(m_event, ICAL_RECURRENCEID_PROPERTY))
            throw TLeftOut{"只改动重复事件的一次 (RECURRENCE-ID), 日规则无法表示"};
        m_uid = eventUid(m_event);
        const icaltimetype start = icalcomponent_get_dtstart(m_event);
        const icaltimetype end = endOf(start);
        // How long each occurrence lasts: days for an all-day event, else seconds.
        const int days = start.is_date ? int(dateOf(start).daysTo(dateOf(end))) : 0;
        const icaldurationtype length = start.is_date
                                            ? icaldurationtype_null_duration()
                                            : icaltime_subtract(inStartZone(end, start), start);
        const auto occurrenceEnd = [&](icaltimetype t) {
            if (!t.is_date)
                return icaltime_add(t, length);
            icaltime_adjust(&t, days, 0, 0, 0);
            return t;
        };

        int rrules = 0;
        icalrecurrencetype recurrence{};
        for (icalproperty* p = icalcomponent_get_first_property(m_event, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(m_event, ICAL_RRULE_PROPERTY)) {
            recurrence = icalproperty_get_rrule(p);
            ++rrules;
        }
        const QList<icaltimetype> added = timesOf(ICAL_RDATE_PROPERTY);
        const QList<icaltimetype> excluded = timesOf(ICAL_EXDATE_PROPERTY);
        const TSpan span = spanOf(start, end, m_zone);
        if (rrules == 0 && added.isEmpty()) {
            add(span, false, QString());
            return;
        }
        if (rrules > 1)
            throw TLeftOut{"有多条 RRULE"};
        if (rrules == 1 && plainYearly(recurrence, start)) {
            if (!added.isEmpty() || !excluded.isEmpty())
                throw TLeftOut{"每年重复, 又加减个别日期 (RDATE/EXDATE), 日规则无法表示"};
            if (span.first.addYears(1) <= span.last)
                throw TLeftOut{"每年重复, 但一次就长于一年"};
            add(span, true, QString());
            return;
        }
        if (rrules == 1 && !bounded(recurrence))
            throw TLeftOut{QStringLiteral("按不能表示为日规则的方式无限重复 (RRULE:%1)")
                               .arg(QString::fromUtf8(icalrecurrencetype_as_string(&recurrence)))};

        // One rule per date on which an occurrence begins: the repetition's (which
        // ends), RDATE's, without EXDATE's.
        QList<icaltimetype> starts;
        if (rrules == 1)
            starts = occurrences(recurrence, start);
        else
            starts.append(start);
        for (const icaltimetype& t : added) {
            if (t.is_date != start.is_date)
                throw TLeftOut{"RDATE 与 DTSTART 的类型不同"};
            starts.append(inStartZone(t, start));
        }
        if (starts.size() > MaxOccurrences)
            throw TLeftOut{QStringLiteral("重复超过 %1 次").arg(MaxOccurrences)};
        QSet<QDate> leftOut;
        for (const icaltimetype& t : excluded)
            leftOut.insert(dateOf(inStartZone(t, start)));
        QSet<QString> done;
        for (const icaltimetype& t : std::as_const(starts)) {
            if (leftOut.contains(dateOf(t)))
                continue;
            const TSpan occurrence = spanOf(t, occurrenceEnd(t), m_zone);
            const QString suffix = '#' + occurrence.first.toString("yyyyMMdd");
            if (!done.contains(suffix)) {
                done.insert(suffix);
                add(occurrence, false, suffix);
            }
        }
    }

    // The end of the event's first occurrence: DTEND, or DTSTART with DURATION; without
    // either the next day for an all-day event, the start itself for a timed one.
    // Raises for an end of the other kind or before the start.
    icaltimetype endOf(const icaltimetype& start) const
    {
        icalproperty* dtend = icalcomponent_get_first_property(m_event, ICAL_DTEND_PROPERTY);
        const bool hasDuration =
            icalcomponent_get_first_property(m_event, ICAL_DURATION_PROPERTY) != nullptr;
        const int line = m_lines->lineOf(dtend ? "DTEND" : "DURATION");
        if (dtend && icalproperty_get_dtend(dtend).is_date != start.is_date)
            throw EHolidayCalendar(line,
                                   "DTEND 与 DTSTART 的类型不同 (一个是日期, 一个是日期时间)");
        icaltimetype end = start;
        if (dtend || hasDuration)
            end = icalcomponent_get_dtend(m_event);
        else if (start.is_date)
            icaltime_adjust(&end, 1, 0, 0, 0);
        const bool before = start.is_date ? dateOf(end) < dateOf(start)
                                          : icaltime_compare(inStartZone(end, start), start) < 0;
        if (before)
            throw EHolidayCalendar(line, "结束早于开始");
        return end;
    }

    // The starts of a repetition that ends, at most one past MaxOccurrences.
    static QList<icaltimetype> occurrences(const icalrecurrencetype& recurrence,
                                           const icaltimetype& start)
    {
        icalrecur_iterator* it = icalrecur_iterator_new(recurrence, start);
        if (!it)
            throw TLeftOut{"RRULE 无法展开"};
        QList<icaltimetype> starts;
        for (icaltimetype t = icalrecur_iterator_next(it);
             !icaltime_is_null_time(t) && starts.size() <= MaxOccurrences;
             t = icalrecur_iterator_next(it))
            starts.append(t);
        icalrecur_iterator_free(it);
        return starts;
    }

    // The time in the zone of the start, where both have one.
    static icaltimetype inStartZone(const icaltimetype& t, const icaltimetype& start)
    {
        if (!t.is_date && start.zone && t.zone && t.zone != start.zone)
            return icaltime_convert_to_zone(t, const_cast<icaltimezone*>(start.zone));
        return t;
    }

    // The times of a date-valued property (RDATE, EXDATE) of the event: all values of
    // all its lines, a period by its start, in the zone of its TZID.
    QList<icaltimetype> timesOf(icalproperty_kind kind) const
    {
        QList<icaltimetype> times;
        for (icalproperty* p = icalcomponent_get_first_property(m_event, kind); p;
             p = icalcomponent_get_next_property(m_event, kind)) {
            icaltimetype t;
            if (kind == ICAL_RDATE_PROPERTY) {
                const icaldatetimeperiodtype value = icalproperty_get_rdate(p);
                t = icaltime_is_null_time(value.time) ? value.period.start : value.time;
            } else {
                t = icalproperty_get_exdate(p);
            }
            if (icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER))
                if (icaltimezone* zone = zoneNamed(icalparameter_get_tzid(tzid)))
                    t = icaltime_set_timezone(&t, zone);
            times.append(t);
        }
        return times;
    }

    // A zone by its TZID: the calendar's VTIMEZONE, else the system's.
    icaltimezone* zoneNamed(const char* tzid) const
    {
        if (icaltimezone* own = icalcomponent_get_timezone(m_calendar, tzid))
            return own;
        return icaltimezone_get_builtin_timezone_from_tzid(tzid)
                   ? icaltimezone_get_builtin_timezone_from_tzid(tzid)
                   : icaltimezone_get_builtin_timezone(tzid);
    }

    void add(const TSpan& span, bool yearly, const QString& suffix)
    {
        // The table holds dates of four-digit years.
        if (span.last.year() > 9999)
            throw TLeftOut{"日期超出 9999 年"};
        TDayRule rule;
        rule.Name = m_name;
        rule.First = span.first;
        rule.Last = span.last;
        rule.Yearly = yearly;
        rule.PlayerId = AllPlayers;
        rule.Kind = TDayRuleKind::DayOff;
        rule.Uid = storedUid(m_uid, suffix);
        m_pending.append(rule);
    }

    icalcomponent* m_calendar;
    icaltimezone* m_zone;
    QList<TDayRule>& m_rules;
    QSet<QString>& m_uids;
    QStringList* m_skipped;
    icalcomponent* m_event = nullptr;
    const TEventLines* m_lines = nullptr;
    QString m_name;
    QString m_uid;
    QList<TDayRule> m_pending;
};

// The first fault libical recorded in the component, if any.
QString firstFault(icalcomponent* c)
{
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY))
        return QString::fromUtf8(icalproperty_get_xlicerror(p));
    return {};
}
} // namespace

QList<TDayRule> ReadHolidayCalendar(const QByteArray& text, QStringList* skipped)
{
    QList<TDayRule> rules;
    QSet<QString> uids;
    for (const TCalendarText& calendarText : ReadCalendarLines(text)) {
        const TComponent calendar(icalparser_parse_string(calendarText.text.constData()));
        if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT)
            throw EHolidayCalendar(calendarText.begin, "libical 无法读取这个 VCALENDAR");
        if (const QString fault = firstFault(calendar.get()); !fault.isEmpty())
            throw EHolidayCalendar(calendarText.begin, fault);
        TEventReader reader(calendar.get(), rules, uids, skipped);
        int index = 0;
        for (icalcomponent* event =
                 icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
             event;
             event = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
            if (index >= calendarText.events.size())
                throw EHolidayCalendar(calendarText.begin, "VEVENT 的数目与文件不符");
            const TEventLines& lines = calendarText.events[index++];
            if (icalcomponent_count_errors(event) > 0) {
                QString fault = firstFault(event);
                throw EHolidayCalendar(lines.begin, fault.isEmpty() ? "VEVENT 无法读取" : fault);
            }
            reader.read(event, lines);
        }
    }
    return rules;
}
