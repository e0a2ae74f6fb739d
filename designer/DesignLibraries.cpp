// The library pages of the designer window: which entries the entry grid shows, adding
// the current event to a library for a player, deleting an entry.
#include "DesignUnit.h"
#include "DesignerLog.h"
#include "MsgBox.h"
#include "Query.h"
#include "ScheduleKeys.h"
#include "Table.h"

#include <QComboBox>

void TDeSignForm::spSkinComboBoxWeekListChange(int tag)
{
    if (!m_tablesOpen)
        return;
    QList<TFilterCondition> filter;
    if (tag == 0 && spSkinComboBoxWeekList->currentIndex() >= 1)
        filter = {{"Id", LibraryKey(TemplateWeek, spSkinComboBoxWeekList->currentIndex())},
                  {"EventType", TemplateTypeCode(TemplateWeek)}};
    else if (tag == 1 && spSkinComboBoxMonthList->currentIndex() >= 1)
        filter = {{"Id", LibraryKey(TemplateMonth, spSkinComboBoxMonthList->currentIndex())},
                  {"EventType", TemplateTypeCode(TemplateMonth)}};
    else if (tag == 2 && spSkinComboBoxYearList_M->currentIndex() >= 1)
        // A day of 0 names no library: the grid stays empty until a day is chosen.
        filter = {{"Id", LibraryKey(TemplateYear, spSkinComboBoxYearList_M->currentIndex(),
                                    qMax(0, spSkinComboBoxYearList_D->currentIndex()))},
                  {"EventType", TemplateTypeCode(TemplateYear)}};
    else
        filter = {{"EventType", TemplateTypeCode(tag + 1)}};
    try {
        TableTimerlib->setFilter(filter);
        TableTimerlib->setFiltered(true);
    } catch (const EKvError& e) {
        qCWarning(kvDesigner) << "Cannot show the library entries:" << e.message();
    }
}

void TDeSignForm::spSkinButtonAddDayLibClick(int tag)
{
    if (!m_tablesOpen || TableEventLib->isEmpty())
        return;
    int first = 0;
    int second = 0;
    if (tag == TemplateWeek) {
        first = spSkinComboBoxWeekList->currentIndex();
        if (first <= 0) {
            Inform("请在星期列表中选择具体星期几！");
            return;
        }
    } else if (tag == TemplateMonth) {
        first = spSkinComboBoxMonthList->currentIndex();
        if (first <= 0) {
            Inform("请在月列表中选择具体几号！");
            return;
        }
    } else if (tag == TemplateYear) {
        first = spSkinComboBoxYearList_M->currentIndex();
        second = spSkinComboBoxYearList_D->currentIndex();
        if (first <= 0 || second <= 0) {
            Inform("请在月/日框中选择具体月和日");
            return;
        }
    }
    const int player = PlayerList(tag)->currentIndex();
    const QString key = LibraryKey(tag, first, second);
    const QString eventId = TableEventLib->fieldByName("EventID").asString();
    const QString eventName = TableEventLib->fieldByName("EventName").asString();
    try {
        QueryResult->setSql("Select Id,EventID from Timerlib where ID=:_ID and "
                            "EventID=:_EventID and PlayerId=:_PlayerId");
        QueryResult->setParam("_ID", key);
        QueryResult->setParam("_EventID", eventId);
        QueryResult->setParam("_PlayerId", player);
        QueryResult->open();
        const bool present = !QueryResult->isEmpty();
        QueryResult->close();
        if (present) {
            Inform("此事件已添加到了当前库！");
            return;
        }
        TableTimerlib->append();
        TableTimerlib->fieldByName("Id").setAsString(key);
        TableTimerlib->fieldByName("EventID").setAsString(eventId);
        TableTimerlib->fieldByName("EventName").setAsString(eventName);
        TableTimerlib->fieldByName("EventType").setAsString(TemplateTypeCode(tag));
        TableTimerlib->fieldByName("PlayerId").setAsInteger(player);
        TableTimerlib->post();
    } catch (const EKvError& e) {
        qCWarning(kvDesigner) << "Cannot add event" << eventId << "to library" << key
                              << "for player" << player << ":" << e.message();
        QueryResult->close();
        TableTimerlib->cancel();
        Inform(SaveFailedText);
    }
}

void TDeSignForm::spSkinButtonDeleteDayLibClick(int)
{
    if (!m_tablesOpen || TableTimerlib->isEmpty())
        return;
    if (ShowMessageBox(this, "Corvanta", MsgIcon::Question, "是否真的要删除日库中的事件吗？",
                       MsgButtons::YesNo) == MsgAnswer::No)
        return;
    try {
        TableTimerlib->deleteRecord();
    } catch (const EKvError& e) {
        qCWarning(kvDesigner) << "Cannot delete the library entry:" << e.message();
        Inform(DeleteFailedText);
    }
}
