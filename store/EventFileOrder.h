#pragma once
// A new order for an event's files. The FileLib rows keep their PlayDegree numbers and
// take the files in the new order; every reader sees the files in PlayDegree order.
#include "Database.h"

#include <QList>

struct TEventFileRow {
    QString AudioFile;
    int PlayTimes = 1;
};

// Gives the event's rows, in PlayDegree order, the files and play counts of `files` in
// turn. The files are moved through placeholders inside one transaction, so the unique
// index on the event and file holds throughout and readers see the old order or the new
// one, never a mixture. Raises, having changed nothing, when `files` does not have one
// entry per row of the event or a value cannot be stored.
void RewriteEventFiles(const TDatabase& schedule, const QString& eventId,
                       const QList<TEventFileRow>& files);
