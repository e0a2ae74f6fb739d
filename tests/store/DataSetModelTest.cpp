/*
 * Tests TDataSetModel as a Qt item model over an open TTable. Columns come from the listed field
 * names with the given headers, including computed display fields, and rows come from the table's
 * records. LinkGrid ties a QTableView's current row to the table's current record in both
 * directions. Changes posted while the table's controls are disabled reach the view only when they
 * are enabled again, as one model reset.
 */
#include "DataGrid.h"
#include "DataSetModel.h"
#include "ScheduleKeys.h"
#include "ScheduleRows.h"
#include "ScheduleTexts.h"

#include <QSignalSpy>
#include <QTableView>

using kvtest::addEvent;
using DataSetModelTest = kvtest::DataFolderTest;

TEST_F(DataSetModelTest, AGridShowsTheRowsAndSharesTheCurrentRow)
{
    addEvent(dataDir, "00000001", "一", "08:00:00", "09:00:00", 0, 100);
    addEvent(dataDir, "00000002", "二", "10:00:00", "11:00:00", 2, 50);
    TTable events;
    events.open(dataDir, "EventLib");
    // Adds the computed TimeModeCn field, so column 2 shows the text for TimeMode 2 rather than
    // the number.
    AddScheduleDisplayFields(events);
    TDataSetModel model(&events, {{"EventName", "事件名称"},
                                  {"StartTime", "开始时间"},
                                  {"TimeModeCn", "注释"},
                                  {"Eventid", "事件ID号"}});
    QTableView view;
    LinkGrid(&view, &model);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "注释");
    EXPECT_EQ(model.index(1, 0).data().toString(), "二");
    EXPECT_EQ(model.index(1, 1).data().toString(), "10:00:00");
    EXPECT_EQ(model.index(1, 2).data().toString(), "时段循环播放");
    EXPECT_EQ(model.index(1, 3).data().toString(), "00000002");
    // Cells are read-only through the model.
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

    view.setCurrentIndex(model.index(1, 0));
    EXPECT_EQ(events.fieldByName("EventID").asString(), "00000002");
    events.first();
    EXPECT_EQ(view.currentIndex().row(), 0);

    // A batch of updates reaches the grid once, at its end.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // While controls are disabled, the three appended rows emit no reset and the model still
    // reports the old count.
    events.disableControls();
    for (int i = 3; i <= 5; ++i) {
        events.append();
        events.fieldByName("EventID").setAsString(EventIdText(i));
        events.fieldByName("EventName").setAsString(QString::number(i));
        events.post();
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model.rowCount(), 2);
    events.enableControls();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 5);
    // After the reset, the view's current row follows the table's current record again.
    EXPECT_EQ(view.currentIndex().row(), events.recNo());
}
