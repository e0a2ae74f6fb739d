#include "EventFileOrder.h"

#include "Table.h"

void RewriteEventFiles(const TDatabase& schedule, const QString& eventId,
                       const QList<TEventFileRow>& files)
{
    TTransaction transaction(schedule);
    TTable table;
    table.open(schedule, "FileLib");
    table.setFilter({{"EventID", eventId}});
    table.setFiltered(true);
    if (table.recordCount() != files.size())
        throw EDatabaseError(QStringLiteral("Event %1 has %2 files, not %3")
                                 .arg(eventId)
                                 .arg(table.recordCount())
                                 .arg(files.size()));

    // First every row gets a name of its own that no real path can have, so that no file
    // stands twice in the event while the rows take their new files.
    for (table.first(); !table.eof(); table.next()) {
        table.edit();
        table.fieldByName("AudioFile")
            .setAsString(QChar(1) + table.fieldByName("PlayDegree").asString());
        table.post();
    }
    int i = 0;
    for (table.first(); !table.eof(); table.next(), ++i) {
        table.edit();
        table.fieldByName("AudioFile").setAsString(files[i].AudioFile);
        table.fieldByName("PlayTimes").setAsInteger(files[i].PlayTimes);
        table.post();
    }
    table.close();
    transaction.commit();
}
