/*
 * Loads the schedule for one player from the data module's shared queries. readTodaysEvents picks
 * the day's library with LibraryOfDate and reads its timed events into text rows, using QryPlayer.
 * LoadTodaySchedule places those rows in the slot's event list and moves an event that is already
 * under way. LoadEventFiles uses QryFileList to fill the player's file list for one event, then
 * calls the given callback. Each query is closed before it is set up and again once it has been
 * read, because other code uses the same query objects through DM.
 */
#include "ScheduleLoading.h"

#include "HelpMenu.h"

#include "Clock.h"
#include "CommUtils.h"
#include "DmData.h"
#include "MsgBox.h"
#include "PlayerSlot.h"
#include "ScheduleKeys.h"

#include <QFileInfo>
#include <QTreeWidget>
#include <QUrl>

namespace
{
// The timing rows in Timerlib are joined to their names in EventLib. They are filtered by player,
// library Id and EventType. Sorting by EventID after StartTime keeps the order fixed when two
// events start at the same second.
const QString EventsSql =
    QStringLiteral("SELECT StartTime, EndTime, E.EventName, Volume, T.EventID, PlayMode "
                   "FROM EventLib E, Timerlib T "
                   "WHERE E.EventID = T.EventID AND T.PlayerId = :_PlayerID AND T.ID = :_ID "
                   "AND T.EventType = :_EventType "
                   "ORDER BY StartTime ASC, E.EventID ASC");

// PlayDegree is the one order of an event's files, shared with the designer.
const QString FilesSql = QStringLiteral(
    "SELECT AudioFile, PlayTimes FROM FileLib WHERE EventID = :_EventID ORDER BY PlayDegree");

// The rows of the player's events of today, as the event list shows them.
QList<QStringList> readTodaysEvents(int player)
{
    if (!DM)
        throw EDatabaseError("The data module does not exist");
    const TPlayerInformation& info = PlayerInfo[player];
    // The library comes from the player's module type and Today's weekday, day and month. Two
    // dates can therefore give different libraries for the same player.
    const TLibraryRef library =
        LibraryOfDate(info.ModuleType, Today.WeekDay, Today.Day, Today.Month);
    TQuery& q = DM->QryPlayer;
    // Closing first matters because QryPlayer is shared through DM and may still be open from
    // other use.
    q.close();
    q.setSql(EventsSql);
    q.setParam("_ID", library.Id);
    q.setParam("_EventType", library.EventType);
    q.setParam("_PlayerID", player);
    q.prepare();
    q.open();
    QList<QStringList> rows;
    rows.reserve(q.recordCount());
    // The order of the texts here sets the list's columns: start, end, name, EventID, PlayMode,
    // Volume. Any code that reads the list by column index depends on this order.
    for (q.first(); !q.eof(); q.next())
        rows.append({TimeText(q.fieldByName("StartTime").asTime()),
                     TimeText(q.fieldByName("EndTime").asTime()),
                     q.fieldByName("EventName").asString(), q.fieldByName("EventID").asString(),
                     q.fieldByName("PlayMode").asString(), q.fieldByName("Volume").asString()});
    q.close();
    return rows;
}
} // namespace

QString ScheduleFailureText()
{
    return QStringLiteral("不能启动定时引擎,请安装BDE数据库引擎!\n下载地址:") + SetupHelpAddress();
}

bool LoadTodaySchedule(int player, TPlayerSlot& slot)
{
    if (player < 0 || player >= PlayerCount || !slot.EventList)
        return false;
    QTreeWidget* list = slot.EventList;
    list->clear();
    // EventIndex is reset before the read, so no event is current even if loading fails.
    PlayerInfo[player].Event.EventIndex = -1;

    QList<QStringList> rows;
    try {
        rows = readTodaysEvents(player);
    } catch (const EKvError&) {
        // If the read fails partway, QryPlayer may be left open. It is closed here before the
        // warning is shown.
        if (DM)
            DM->QryPlayer.close();
        ShowMessageBox(list->window(), AppTitle, MsgIcon::Warning, ScheduleFailureText());
        return false;
    }
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const QStringList& row : rows)
        items.append(new QTreeWidgetItem(row));
    list->addTopLevelItems(items);

    // Only the day's first event may be under way already: it starts two seconds from now.
    // A later one that is under way waits for tomorrow.
    if (!items.isEmpty()) {
        const QTime time = Clock::now().time();
        const QString now = TimeText(time);
        const QString soon = TimeText(time.addSecs(2));
        QTreeWidgetItem* first = items.first();
        // For example, with a first event from 08:00:00 to 09:00:00 and the time now 08:30:00, its
        // start becomes 08:30:02. An event that ends by 08:30:02 keeps its start time. Later rows
        // are never changed.
        if (first->text(0) <= now && first->text(1) > soon)
            first->setText(0, soon);
    }
    return true;
}

bool LoadTodayScheduleRetrying(int player, TPlayerSlot& slot, int attempts)
{
    for (int i = 0; i < attempts; ++i)
        if (LoadTodaySchedule(player, slot))
            return true;
    return false;
}

void LoadEventFiles(int player, const QString& eventId,
                    const std::function<void(int player)>& playNextEventFile)
{
    if (player < 0 || player >= PlayerCount)
        return;
    TPlayerInformation& info = PlayerInfo[player];
    // The list is emptied before anything else. A failure to read, or a player with no data
    // module, therefore never leaves files from an earlier event.
    EventFileClear(info);
    if (!DM)
        throw EDatabaseError("The data module does not exist");
    TQuery& q = DM->QryFileList;
    try {
        q.close();
        q.setSql(FilesSql);
        q.setParam("_EventID", eventId);
        q.prepare();
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const QString path = q.fieldByName("AudioFile").asString();
            // Rows whose path is not an existing file are dropped. The skipped files do not count
            // against the play order of the rest. PlayTimes is cut down to int16_t.
            if (QFileInfo(path).isFile())
                EventFileAdd(info, path, int16_t(q.fieldByName("PlayTimes").asInteger()));
        }
        q.close();
    } catch (const EKvError&) {
        // On a read error, the query is closed and the half-filled list is emptied before the
        // error is passed on to the caller.
        q.close();
        EventFileClear(info);
        throw;
    }
    // The callback runs only after a load with no error, and even when no file was found. An empty
    // std::function is skipped.
    if (playNextEventFile)
        playNextEventFile(player);
}
