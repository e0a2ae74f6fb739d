#pragma once
// The designer window: the events page (the event editor), the day, week, month and
// year library pages over the schedule tables, and the page of day rules (holidays and
// make-up days). Every change is written to the tables at
// once; OK and Cancel differ only in the result the console gets. Runs on the console's
// main thread, modally, within one call of stExecuteDesign.
#include "DayRules.h"
#include "EventFields.h"

#include <QDialog>
#include <QString>
#include <functional>

class QAbstractButton;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTableWidget;
class TDataSetModel;
class TQuery;
class TTable;

// What the designer tells the operator when the tables refuse a change; the log keeps
// the cause.
inline const QString SaveFailedText = QStringLiteral("数据保存失败，请检查输入的数据！");
inline const QString ChangeFailedText = QStringLiteral("数据修改失败，请检查输入的数据！");
inline const QString DeleteFailedText = QStringLiteral("数据删除失败，数据没有改变！");

class TDeSignForm : public QDialog
{
    Q_OBJECT
public:
    // FormCreate: builds the window and opens the schedule tables of the data folder; when
    // they cannot be opened the operator is told and TablesOpen() is false.
    explicit TDeSignForm(QWidget* parent = nullptr);
    ~TDeSignForm() override;

    bool TablesOpen() const { return m_tablesOpen; }
    // Fills ComboBoxDayPlayer with "播放器一" … for `count` players (1 to 24).
    void SetPlayerCount(int count);
    // Applies a skin file's style sheet to this window; a missing or unreadable file
    // keeps the built-in look.
    void ApplySkin(const QString& skinFile);

    // How the pending file list asks for files and folders; tests put answers here.
    std::function<QStringList()> ChooseFiles;
    std::function<QString()> ChooseFolder;
    // How the day rules page asks for a calendar file to import.
    std::function<QString()> ChooseCalendar;

    // The handlers, by the names of the controls that run them.
    void spSkinButtonAddClick(int tag);
    void spSkinButtonAddEventClick();
    void spSkinButtonAddFileClick();
    void spSkinButtonDeleteFileClick();
    void spSkinButtonDeleteEventClick();
    void spSkinButtonModifyEventClick();
    void DBGridFilelibDblClick();
    void spSkinButtonAdjustOrderClick();
    void spSkinPageControl1Change(int page);
    void spSkinComboBoxWeekListChange(int tag);
    void spSkinButtonAddDayLibClick(int tag);
    void spSkinButtonDeleteDayLibClick(int tag);
    void spSkinButtonOKClick(int tag);
    // The day rules page.
    void ButtonAddDayRuleClick();
    void ButtonModifyDayRuleClick();
    void ButtonDeleteDayRuleClick();
    // Imports a published holiday calendar (an iCalendar file) as days off for all players,
    // and tells what came of it.
    void ButtonImportDayRulesClick();
    // Shows the rule that applies on DateEditRuleDay to the player of ComboBoxRuleDayPlayer,
    // and any it beats.
    void ShowRuleOfDay();
    // Empties the editor: name, play mode, start and end hours and minutes, pending files.
    // The seconds and the volume keep their values.
    void ClearEditor();

    // The tables and the data sources' grids.
    TTable* TableEventLib = nullptr;
    TTable* TableFilelib = nullptr;
    TTable* TableTimerlib = nullptr;
    TQuery* QueryResult = nullptr;

    QTabWidget* spSkinPageControl1 = nullptr;
    QWidget* TabSheetOfEvent = nullptr;
    QWidget* TabSheetOfDayLib = nullptr;
    QWidget* TabSheetOfWeekLib = nullptr;
    QWidget* TabSheetOfMonthLib = nullptr;
    QWidget* TabSheetOfYearLib = nullptr;
    QWidget* TabSheetOfDayRules = nullptr;

    // The events page.
    QLineEdit* spSkinEditEventName = nullptr;
    QSpinBox* spSkinSpinEditBegin_H = nullptr;
    QSpinBox* spSkinSpinEditBegin_M = nullptr;
    QSpinBox* spSkinSpinEditBegin_S = nullptr;
    QSpinBox* spSkinSpinEditEnd_H = nullptr;
    QSpinBox* spSkinSpinEditEnd_M = nullptr;
    QSpinBox* spSkinSpinEditEnd_S = nullptr;
    QComboBox* ComboBoxPlayMode = nullptr;
    QSpinBox* SpinEditVolume = nullptr;
    QListWidget* spSkinListBoxPlayFile = nullptr;
    QAbstractButton* spSkinButtonAdd = nullptr;
    QAbstractButton* spSkinButtonAddDir = nullptr;
    QAbstractButton* spSkinButtonDelete = nullptr;
    QAbstractButton* spSkinButtonClear = nullptr;
    QAbstractButton* spSkinButtonAddEvent = nullptr;
    QAbstractButton* spSkinButtonDeleteEvent = nullptr;
    QAbstractButton* spSkinButtonAddFile = nullptr;
    QAbstractButton* spSkinButtonDeleteFile = nullptr;
    QAbstractButton* spSkinButtonModifyEvent = nullptr;
    QAbstractButton* spSkinButtonAdjustOrder = nullptr;
    QAbstractButton* ButtonModifyRepeat = nullptr;
    QTableView* DBGridEventLib = nullptr;
    QTableView* DBGridFilelib = nullptr;

    // The library pages, by page tag 0 day … 3 year.
    QComboBox* ComboBoxDayPlayer = nullptr;
    QComboBox* ComboBoxWeekPlayer = nullptr;
    QComboBox* ComboBoxMonthPlayer = nullptr;
    QComboBox* ComboBoxYearPlayer = nullptr;
    QComboBox* spSkinComboBoxWeekList = nullptr;
    QComboBox* spSkinComboBoxMonthList = nullptr;
    QComboBox* spSkinComboBoxYearList_M = nullptr;
    QComboBox* spSkinComboBoxYearList_D = nullptr;
    QTableView* EventGrids[4] = {};         // DBGridDayShowEvent, DBGrid1, DBGrid3, DBGrid5
    QTableView* EntryGrids[4] = {};         // DBGridShowDayLib, DBGrid2, DBGrid4, DBGrid6
    QAbstractButton* AddButtons[4] = {};    // spSkinButtonAddDayLib, spSkinButton1, 3, 5
    QAbstractButton* DeleteButtons[4] = {}; // spSkinButtonDeleteDayLib, spSkinButton2, 4, 6

    // The day rules page: the rules by number (name, dates, kind, players, every year, the
    // rules each overlaps), and the rule of a chosen date.
    QTableWidget* GridDayRules = nullptr;
    QAbstractButton* ButtonAddDayRule = nullptr;
    QAbstractButton* ButtonModifyDayRule = nullptr;
    QAbstractButton* ButtonDeleteDayRule = nullptr;
    QAbstractButton* ButtonImportDayRules = nullptr;
    QDateEdit* DateEditRuleDay = nullptr;
    QComboBox* ComboBoxRuleDayPlayer = nullptr; // "全部播放器", then each player
    QLabel* LabelRuleOfDay = nullptr;
    // The rules as last read, in the grid's order.
    const QList<TDayRule>& DayRules() const { return m_dayRules; }

    QAbstractButton* spSkinButtonOK = nullptr;
    QAbstractButton* spSkinButtonExit = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildEventPage();
    void BuildLibraryPage(int tag, QWidget* page);
    void BuildDayRulePage();
    // Reads the rules again and shows them; false (logged) when they cannot be read.
    bool ReadDayRulesAgain();
    // The rule of the grid's current row, if any.
    std::optional<TDayRule> CurrentDayRule() const;
    // Writes a rule change in a transaction of its own; false (after the message) when it
    // fails. Shows the rules as they are now either way.
    bool WriteDayRule(const QString& doing, const std::function<void(const TDatabase&)>& write);
    QStringList PlayerNames() const;
    void OpenTables();
    void LinkGrids();
    // Posts a FileLib row for each pending file, in list order, to the current event;
    // false (after the message) at the first that fails.
    bool PostPendingFiles();
    QComboBox* PlayerList(int tag) const;
    void RefreshTables();
    void Inform(const QString& text);
    bool AskYes(const QString& text);

    TEventFields m_fields;
    QList<TDayRule> m_dayRules;
    QString m_dataDir;
    bool m_tablesOpen = false;
    bool m_okFlag = false;
    bool m_shown = false;
};
