// A small library built on the shared libraries, loaded by the test as the console
// loads its designer and accounts libraries.
#include "Clock.h"
#include "Database.h"
#include "MsgBox.h"

#include <QSqlQuery>

extern "C" {

// Milliseconds since the epoch, by the clock seam as this library sees it.
Q_DECL_EXPORT qint64 ProbeNow()
{
    return Clock::now().toMSecsSinceEpoch();
}

// Rows of EventLib in the schedule database of dataDir, as this library's connection
// sees them; -1 when it cannot be read.
Q_DECL_EXPORT int ProbeEventCount(const char* dataDir)
{
    try {
        const TDatabase db = TDatabase::open(QString::fromUtf8(dataDir), ScheduleDatabase);
        QSqlQuery q(db.connection());
        if (!q.exec("SELECT count(*) FROM EventLib") || !q.next())
            return -1;
        return q.value(0).toInt();
    } catch (const EKvError&) {
        return -1;
    }
}

// Shows a message to the operator through the message-box seam.
Q_DECL_EXPORT bool ProbeAsk(const char* text)
{
    return ShowMessageBox(nullptr, "Probe", MsgIcon::Question, QString::fromUtf8(text),
                          MsgButtons::YesNo) == MsgAnswer::Yes;
}
}
