/*
 * Removes an event from the schedule database by running three deletes, all bound to the same
 * event id, on one query inside one transaction. The transaction is committed only after all three
 * statements have run.
 */
#include "EventDeletion.h"

#include "Query.h"

void DeleteEventEverywhere(const QString& dataDir, const QString& eventId)
{
    const TDatabase schedule = TDatabase::open(dataDir, ScheduleDatabase);
    TTransaction transaction(schedule);
    TQuery query(dataDir, ScheduleDatabase);
    for (const char* sql : {"DELETE FROM FileLib WHERE EventID = :_EventID",
                            "DELETE FROM Timerlib WHERE EventID = :_EventID",
                            "DELETE FROM EventLib WHERE EventID = :_EventID"}) {
        query.setSql(QString::fromLatin1(sql));
        query.setParam("_EventID", eventId);
        query.execSql();
    }
    query.close();
    transaction.commit();
}
