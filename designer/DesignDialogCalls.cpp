// The designer window's handlers that open its dialogs and store what they return.
#include "AdjustOrderUnit.h"
#include "DesignUnit.h"
#include "DesignerLog.h"
#include "ModifyEventUnit.h"
#include "MsgBox.h"
#include "PlayTimesUnit.h"
#include "Table.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>

// Loads the current TableEventLib row into TModifyEventForm and writes the accepted fields back
// with edit and post. If writing fails, cancel drops the pending edit, and the operator is told.
void TDeSignForm::spSkinButtonModifyEventClick()
{
    if (!m_tablesOpen || TableEventLib->isEmpty())
        return;
    TModifyEventForm dialog(this);
    dialog.setStyleSheet(styleSheet());
    TEventFields& fields = dialog.Fields;
    // A field that fails to read stops the remaining loads. The dialog still opens with whatever
    // was set up to that point.
    try {
        fields.Name->setText(TableEventLib->fieldByName("EventName").asString());
        fields.PlayMode->setCurrentIndex(TableEventLib->fieldByName("PlayMode").asInteger());
        fields.SetTimes(TableEventLib->fieldByName("StartTime").asTime(),
                        TableEventLib->fieldByName("EndTime").asTime());
        fields.Volume->setValue(TableEventLib->fieldByName("Volume").asInteger());
    } catch (const EKvError& e) {
        // A row that another program wrote badly: the dialog shows what could be read.
        qCWarning(kvDesigner) << "Cannot read the current event:" << e.message();
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        TableEventLib->edit();
        TableEventLib->fieldByName("EventName").setAsString(fields.Name->text());
        TableEventLib->fieldByName("StartTime").setAsTime(fields.StartTime());
        TableEventLib->fieldByName("EndTime").setAsTime(fields.EndTime());
        TableEventLib->fieldByName("PlayMode").setAsInteger(fields.PlayMode->currentIndex());
        TableEventLib->fieldByName("Volume").setAsInteger(fields.Volume->value());
        // Comment is written empty on every change, as when an event is added.
        TableEventLib->fieldByName("Comment").setAsString(QString());
        TableEventLib->post();
    } catch (const EKvError& e) {
        qCWarning(kvDesigner) << "Cannot change the event:" << e.message();
        TableEventLib->cancel();
        Inform(ChangeFailedText);
    }
}

// Edits the current TableFilelib row's play count through TPlayTimesForm. It follows the same
// pattern as the event edit: a read error is only logged, and on a write error the edit is
// cancelled.
void TDeSignForm::DBGridFilelibDblClick()
{
    if (!m_tablesOpen || TableFilelib->isEmpty())
        return;
    TPlayTimesForm dialog(this);
    dialog.setStyleSheet(styleSheet());
    try {
        dialog.spSkinSpinEditPlayTimes->setValue(
            TableFilelib->fieldByName("PlayTimes").asInteger());
    } catch (const EKvError& e) {
        qCWarning(kvDesigner) << "Cannot read the play count:" << e.message();
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        TableFilelib->edit();
        TableFilelib->fieldByName("PlayTimes")
            .setAsInteger(dialog.spSkinSpinEditPlayTimes->value());
        TableFilelib->post();
    } catch (const EKvError& e) {
        qCWarning(kvDesigner) << "Cannot change the play count:" << e.message();
        TableFilelib->cancel();
        Inform(ChangeFailedText);
    }
}

// Collects every file row of the current event, in record order, and shows them numbered from
// 0001. An accepted new order is written through RewriteEventFiles. Controls are disabled around
// the rewrite and the refresh. Refresh runs even after a failed rewrite, and enableControls is
// always reached because both steps catch EKvError.
void TDeSignForm::spSkinButtonAdjustOrderClick()
{
    if (!m_tablesOpen || TableFilelib->isEmpty())
        return;
    QList<TEventFileRow> files;
    try {
        for (int row = 0; row < TableFilelib->recordCount(); ++row)
            files.append({TableFilelib->value(row, "AudioFile").toString(),
                          TableFilelib->value(row, "PlayTimes").toInt()});
    } catch (const EKvError& e) {
        qCWarning(kvDesigner) << "Cannot read the event's files:" << e.message();
        // A read failure ends the handler before the dialog is shown.
        return;
    }
    TAdjustOrderForm dialog(this);
    dialog.setStyleSheet(styleSheet());
    dialog.SetFiles(files);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Read before disableControls, while the event grid's current row is still the event whose
    // files were shown.
    const QString eventId = TableEventLib->fieldByName("EventID").asString();
    TableFilelib->disableControls();
    try {
        // One transaction: the rows keep their PlayDegree and take the files in the new
        // order, or nothing changes.
        RewriteEventFiles(TableFilelib->database(), eventId, dialog.Files());
    } catch (const EKvError& e) {
        qCWarning(kvDesigner) << "Cannot store the new order of event" << eventId << ":"
                              << e.message();
        Inform(SaveFailedText);
    }
    try {
        TableFilelib->refresh();
    } catch (const EKvError& e) {
        qCWarning(kvDesigner) << "Cannot read the event's files again:" << e.message();
    }
    TableFilelib->enableControls();
}
