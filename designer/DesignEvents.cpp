// The events page of the designer window: the pending file list, adding an event with
// its files, adding and deleting files, deleting an event.
#include "DesignUnit.h"
#include "DesignUtils.h"
#include "DesignerLog.h"
#include "EventDeletion.h"
#include "MsgBox.h"
#include "Query.h"
#include "ScheduleNumbering.h"
#include "Table.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTime>

// Edits the pending file list, which is stored only by spSkinButtonAddEventClick or
// spSkinButtonAddFileClick. tag 1 adds chosen files, 2 adds a folder's audio files, 3 removes the
// selected entry, 4 clears the list, and other tags do nothing.
void TDeSignForm::spSkinButtonAddClick(int tag)
{
    QListWidget* list = spSkinListBoxPlayFile;
    switch (tag) {
    case 1: // 加入歌曲
        for (const QString& path : ChooseFiles()) {
            bool present = false;
            for (int i = 0; i < list->count() && !present; ++i)
                present = list->item(i)->text().compare(path, Qt::CaseInsensitive) == 0;
            if (!present)
                list->addItem(path);
        }
        break;
    case 2: { // 添加目录
        QString folder = ChooseFolder();
        if (folder.isEmpty())
            break;
        // A trailing '/' is ensured before CollectAudioFiles. Its files are added only when it
        // returns true, with no duplicate check, unlike tag 1.
        if (!folder.endsWith('/'))
            folder += '/';
        QStringList files;
        if (CollectAudioFiles(folder, files))
            list->addItems(files);
        break;
    }
    case 3: { // 删除
        const int row = list->currentRow();
        // Removes only an entry that is both current and selected.
        if (row < 0 || !list->currentItem() || !list->currentItem()->isSelected())
            break;
        delete list->takeItem(row);
        // Moves the current row up one place; removing row 0 gives -1, so no row is current.
        list->setCurrentRow(row - 1);
        break;
    }
    case 4: // 清空
        list->clear();
        break;
    default:
        break;
    }
}

// Resets the name, play mode, times and pending list after an event is stored. The volume spin box
// keeps its value.
void TDeSignForm::ClearEditor()
{
    spSkinEditEventName->clear();
    ComboBoxPlayMode->setCurrentIndex(0);
    for (QSpinBox* s :
         {spSkinSpinEditBegin_H, spSkinSpinEditBegin_M, spSkinSpinEditEnd_H, spSkinSpinEditEnd_M})
        s->setValue(0);
    spSkinListBoxPlayFile->clear();
}

// Checks, in order, for a name, at least one pending file and a start strictly before the end, so
// equal times are refused. Name uniqueness is queried only when the event table has rows. The
// event row is posted first, then its files. The editor is cleared only when every file was
// stored.
void TDeSignForm::spSkinButtonAddEventClick()
{
    if (!m_tablesOpen)
        return;
    const QString name = spSkinEditEventName->text();
    if (name.isEmpty()) {
        Inform("事件名称不能为空,请输入事件名称！");
        spSkinEditEventName->setFocus();
        return;
    }
    if (spSkinListBoxPlayFile->count() == 0) {
        Inform("请为事件增加播放文件！");
        spSkinButtonAdd->setFocus();
        return;
    }
    const QTime start = m_fields.StartTime();
    const QTime end = m_fields.EndTime();
    if (!(start < end)) {
        Inform("结束时间必须大于开始时间!");
        return;
    }
    try {
        if (!TableEventLib->isEmpty()) {
            QueryResult->setSql("Select EventName from EventLib where EventName=:_EventName");
            QueryResult->setParam("_EventName", name);
            QueryResult->open();
            const bool exists = !QueryResult->isEmpty();
            QueryResult->close();
            if (exists) {
                Inform("事件名称已经存在，请重新输入！");
                spSkinEditEventName->setFocus();
                return;
            }
        }
        const QString eventId = NewEventID(TableEventLib->database());
        TableEventLib->append();
        TableEventLib->fieldByName("EventID").setAsString(eventId);
        TableEventLib->fieldByName("EventName").setAsString(name);
        TableEventLib->fieldByName("StartTime").setAsTime(start);
        TableEventLib->fieldByName("EndTime").setAsTime(end);
        TableEventLib->fieldByName("Comment").setAsString(QString());
        TableEventLib->fieldByName("PlayMode").setAsInteger(ComboBoxPlayMode->currentIndex());
        TableEventLib->fieldByName("Volume").setAsInteger(SpinEditVolume->value());
        TableEventLib->post();
    } catch (const EKvError& e) {
        qCWarning(kvDesigner) << "Cannot add the event" << name << ":" << e.message();
        TableEventLib->cancel();
        // Closes the query too, because the exception may come while the query is open.
        QueryResult->close();
        Inform(SaveFailedText);
        return;
    }
    if (!PostPendingFiles())
        return;
    ClearEditor();
}

// Adds each pending file to the event of TableEventLib's current row. Each file gets a new
// PlayDegree from NewPlayDegree and a play count of 1. It stops at the first failure and returns
// false; files posted before it stay stored.
bool TDeSignForm::PostPendingFiles()
{
    const QString eventId = TableEventLib->fieldByName("EventID").asString();
    for (int i = 0; i < spSkinListBoxPlayFile->count(); ++i) {
        const QString path = spSkinListBoxPlayFile->item(i)->text();
        try {
            const QString degree = NewPlayDegree(TableFilelib->database(), eventId);
            TableFilelib->append();
            TableFilelib->fieldByName("EventID").setAsString(eventId);
            TableFilelib->fieldByName("PlayDegree").setAsString(degree);
            TableFilelib->fieldByName("AudioFile").setAsString(path);
            TableFilelib->fieldByName("PlayTimes").setAsInteger(1);
            TableFilelib->post();
        } catch (const EKvError& e) {
            qCWarning(kvDesigner) << "Cannot add the file" << path << "to event" << eventId << ":"
                                  << e.message();
            TableFilelib->cancel();
            Inform(SaveFailedText);
            return false;
        }
    }
    return true;
}

// Adds the pending files to the current event. The list is cleared only when all of them were
// stored.
void TDeSignForm::spSkinButtonAddFileClick()
{
    if (!m_tablesOpen || TableEventLib->isEmpty())
        return;
    if (spSkinListBoxPlayFile->count() == 0) {
        Inform("请为事件加入要播放的文件！");
        spSkinButtonAdd->setFocus();
        return;
    }
    if (PostPendingFiles())
        spSkinListBoxPlayFile->clear();
}

// Deletes the file row that is current in TableFilelib, after the operator confirms.
void TDeSignForm::spSkinButtonDeleteFileClick()
{
    if (!m_tablesOpen || TableFilelib->isEmpty())
        return;
    if (!AskYes("是否要删除已添加的音频文件？"))
        return;
    try {
        TableFilelib->deleteRecord();
    } catch (const EKvError& e) {
        qCWarning(kvDesigner) << "Cannot delete the file:" << e.message();
        Inform(DeleteFailedText);
    }
}

void TDeSignForm::spSkinButtonDeleteEventClick()
{
    if (!m_tablesOpen || TableEventLib->isEmpty())
        return;
    // Only an explicit No stops here; any other answer goes on to delete.
    if (ShowMessageBox(this, "Corvanta", MsgIcon::Question, "是否要删除当前事件？",
                       MsgButtons::YesNo) == MsgAnswer::No)
        return;
    const QString eventId = TableEventLib->fieldByName("EventID").asString();
    try {
        // Deletes the event by ID through the data directory, not through TableEventLib.
        // RefreshTables then re-reads the tables, even after a failure.
        DeleteEventEverywhere(m_dataDir, eventId);
    } catch (const EKvError& e) {
        qCWarning(kvDesigner) << "Cannot delete the event" << eventId << ":" << e.message();
        Inform(DeleteFailedText);
    }
    RefreshTables();
}
