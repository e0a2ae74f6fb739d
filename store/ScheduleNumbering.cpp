/*
 * Each function finds a free number through countDown. It counts the existing rows and then probes
 * number texts downward from the count plus one, with one prepared statement, until the first text
 * no row holds.
 */
#include "ScheduleNumbering.h"

#include "ScheduleKeys.h"

#include <QSqlError>
#include <QSqlQuery>

namespace
{
// Counts the rows that `countSql` selects, then tries candidates downwards with
// `takenSql`, whose last parameter is the candidate's text.
QString countDown(const TDatabase& db, const QString& countSql, const QString& takenSql,
                  const QVariantList& binds, QString (*text)(int))
{
    QSqlQuery q(db.connection());
    q.prepare(countSql);
    for (const auto& b : binds)
        q.addBindValue(b);
    if (!q.exec() || !q.next())
        db.raise("Cannot count the rows", q.lastError());
    // Rows 0001, 0002 and 0004 give a count of 3 and a first candidate 4; 4 is taken, so "0003"
    // comes back.
    int candidate = q.value(0).toInt() + 1;

    q.prepare(takenSql);
    for (; candidate > 0; --candidate) {
        // The fixed binds are added again for each candidate, in placeholder order, with the
        // candidate's text last.
        for (const auto& b : binds)
            q.addBindValue(b);
        q.addBindValue(text(candidate));
        if (!q.exec())
            db.raise("Cannot look a number up", q.lastError());
        const bool taken = q.next();
        // Releases the result before the next exec on the same statement.
        q.finish();
        if (!taken)
            return text(candidate);
    }
    // Reached only when every number from the count plus one down to 1 is taken.
    throw EDatabaseError("No free number");
}
} // namespace

QString NewEventID(const TDatabase& schedule)
{
    return countDown(schedule, "SELECT count(*) FROM EventLib",
                     "SELECT EventID FROM EventLib WHERE EventID = ?", {}, EventIdText);
}

QString NewPlayDegree(const TDatabase& schedule, const QString& eventId)
{
    return countDown(schedule, "SELECT count(*) FROM FileLib WHERE EventID = ?",
                     "SELECT PlayDegree FROM FileLib WHERE EventID = ? AND PlayDegree = ?",
                     {eventId}, PlayDegreeText);
}

QString NewDayRuleID(const TDatabase& schedule)
{
    // DayRule ids use the same eight-digit text as events.
    return countDown(schedule, "SELECT count(*) FROM DayRule",
                     "SELECT RuleID FROM DayRule WHERE RuleID = ?", {}, EventIdText);
}
