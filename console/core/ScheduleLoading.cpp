#include "ScheduleLoading.h"

#include "Clock.h"
#include "DmData.h"
#include "Folders.h"
#include "ScheduleKeys.h"

#include <QFileInfo>
#include <QHash>

namespace
{
const QString EventsSql =
    QStringLiteral("SELECT StartTime, EndTime, E.EventName, Volume, T.EventID, PlayMode "
                   "FROM EventLib E, Timerlib T "
                   "WHERE E.EventID = T.EventID AND T.PlayerId = :_PlayerID AND T.ID = :_ID "
                   "AND T.EventType = :_EventType "
                   "ORDER BY StartTime ASC, E.EventID ASC");

// The files of every event of a player's day, by event, each in play order (PlayDegree is
// the one order of an event's files, shared with the designer).
const QString DaysFilesSql = QStringLiteral(
    "SELECT F.EventID, F.AudioFile, F.PlayTimes FROM FileLib F, Timerlib T "
    "WHERE F.EventID = T.EventID AND T.PlayerId = :_PlayerID AND T.ID = :_ID "
    "AND T.EventType = :_EventType ORDER BY F.EventID, F.PlayDegree");

// Whole seconds of a time of day.
QTime WholeSeconds(const QTime& time)
{
    return time.isValid() ? QTime(time.hour(), time.minute(), time.second()) : QTime(0, 0, 0);
}

// A stored number, or the default when the text is not one, so that the event still
// plays.
int NumberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Runs one of the day's queries for a player's library and hands each row to `row`; the
// query is closed however it ends.
template <typename Row>
void ReadDayRows(TQuery& q, const QString& sql, int player, const TLibraryRef& library, Row row)
{
    try {
        q.close();
        q.setSql(sql);
        q.setParam("_ID", library.Id);
        q.setParam("_EventType", library.EventType);
        q.setParam("_PlayerID", player);
        q.prepare();
        q.open();
        for (q.first(); !q.eof(); q.next())
            row(q);
        q.close();
    } catch (const EKvError&) {
        q.close();
        throw;
    }
}

// The player's events of one library through the data module, each with its files.
QList<TScheduledEvent> ReadLibraryEvents(TDM& data, int player, const TLibraryRef& library)
{
    QList<TScheduledEvent> events;
    ReadDayRows(data.QryPlayer, EventsSql, player, library, [&](TQuery& q) {
        TScheduledEvent e;
        e.StartTime = WholeSeconds(q.fieldByName("StartTime").asTime());
        e.EndTime = WholeSeconds(q.fieldByName("EndTime").asTime());
        e.EventName = q.fieldByName("EventName").asString();
        e.EventID = q.fieldByName("EventID").asString();
        e.PlayMode = TPlayMode(NumberOr(q.fieldByName("PlayMode").asString(), 0));
        e.Volume = int16_t(qBound(0, NumberOr(q.fieldByName("Volume").asString(), 100), 100));
        events.append(e);
    });
    if (events.isEmpty())
        return events;

    QHash<QString, QList<TEventFileEntry>> files;
    ReadDayRows(data.QryFileList, DaysFilesSql, player, library, [&](TQuery& q) {
        files[q.fieldByName("EventID").asString()].append(
            {q.fieldByName("AudioFile").asString(), int16_t(q.fieldByName("PlayTimes").asInteger())});
    });
    for (TScheduledEvent& e : events)
        e.Files = files.value(e.EventID);
    return events;
}
} // namespace

TScheduledDay ReadTodaysSchedule(TDM* data, const TDateParts& today, int player, int templateType)
{
    if (!data)
        throw EDatabaseError("The data module does not exist");
    TScheduledDay day;
    day.Rule = RuleOfDate(ReadDayRules(TDatabase::open(DataDir(), ScheduleDatabase)), player,
                          QDate(today.Year, today.Month, today.Day));
    const std::optional<TLibraryRef> library =
        LibraryUnderRule(templateType, today.WeekDay, today.Day, today.Month, day.Rule);
    if (library)
        day.Events = ReadLibraryEvents(*data, player, *library);
    return day;
}

QList<TScheduledEvent> ReadTodaysEventRows(TDM* data, const TDateParts& today, int player,
                                           int templateType)
{
    return ReadTodaysSchedule(data, today, player, templateType).Events;
}

void PlaceOnClock(QList<TScheduledEvent>& events, const QDate& date)
{
    for (TScheduledEvent& e : events) {
        const Clock::TWallInstant start = Clock::wallInstant(date, e.StartTime);
        e.StartAt = start.Ms;
        e.Moved = start.Skipped;
        e.EndAt = start.Skipped ? start.Ms + qMax(0, e.StartTime.msecsTo(e.EndTime))
                                : Clock::wallInstant(date, e.EndTime).Ms;
    }
}

void StartFirstUnderWaySoon(QList<TScheduledEvent>& events)
{
    // Only the day's first event may be under way already: it starts two seconds from now.
    // A later one that is under way waits for tomorrow. One that starts in this very second
    // is not under way: the clock starts it at once (the one at 00:00:00 at the midnight
    // reload, say).
    if (!events.isEmpty()) {
        const qint64 moment = Clock::now().toMSecsSinceEpoch();
        const qint64 now = moment - moment % 1000;
        const qint64 soon = now + 2000;
        TScheduledEvent& first = events.first();
        if (first.StartAt < now && first.EndAt > soon) {
            first.StartAt = soon;
            first.StartTime = WholeSeconds(Clock::at(soon).time());
            first.Moved = false;
        }
    }
}

QStringList UseEventFiles(TPlayerInformation& info, const QList<TEventFileEntry>& files)
{
    EventFileClear(info);
    QStringList missing;
    for (const TEventFileEntry& file : files) {
        if (QFileInfo(file.Path).isFile())
            EventFileAdd(info, file.Path, file.PlayTimes);
        else
            missing.append(file.Path);
    }
    return missing;
}
