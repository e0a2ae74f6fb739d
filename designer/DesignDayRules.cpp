// The day rules page of the designer window: the rules in a grid with the rules each
// overlaps, adding, changing and deleting one (written at once, as every change of the
// designer), and the rule that applies on a chosen date.
#include "Clock.h"
#include "DayRuleUnit.h"
#include "DesignUnit.h"
#include "DesignerLog.h"
#include "HolidayImport.h"
#include "MsgBox.h"
#include "SchemaVersion.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{
// Shared by the grid's date column and the page's date edit, so both show dates the same way.
const char* const DateFormat = "yyyy-MM-dd";

// A one-day rule shows a single date; otherwise the text is the first date, " 至 ", then the last.
QString datesText(const TDayRule& rule)
{
    const QString first = rule.First.toString(DateFormat);
    return rule.Last == rule.First ? first : first + " 至 " + rule.Last.toString(DateFormat);
}

// A make-up day also names the weekday whose week library it follows; other kinds show just the
// kind name.
QString kindText(const TDayRule& rule)
{
    if (rule.Kind == TDayRuleKind::MakeUp)
        return QStringLiteral("调休，按%1上课").arg(WeekDayName(rule.WeekDay));
    return DayRuleKindName(rule.Kind);
}

// Gives "name（kind）", used for each rule listed in LabelRuleOfDay.
QString summary(const TDayRule& rule)
{
    return QStringLiteral("%1（%2）").arg(rule.Name, kindText(rule));
}

QPushButton* pageButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}
} // namespace

// Builds the day rule page inside TabSheetOfDayRules. The grid is read-only with single-row
// selection, and its six columns match the six cells ReadDayRulesAgain writes. Double-clicking a
// row works like 修改规则. Changing the viewed date or player re-evaluates the rule of the day.
void TDeSignForm::BuildDayRulePage()
{
    QWidget* page = TabSheetOfDayRules;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(new QLabel("节假日与调休规则", page));
    auto* row = new QHBoxLayout;
    GridDayRules = new QTableWidget(0, 6, page);
    GridDayRules->setObjectName("GridDayRules");
    GridDayRules->setHorizontalHeaderLabels({"名称", "日期", "类别", "播放器", "每年重复", "重叠"});
    GridDayRules->verticalHeader()->setDefaultSectionSize(22);
    GridDayRules->verticalHeader()->hide();
    GridDayRules->horizontalHeader()->setStretchLastSection(true);
    GridDayRules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridDayRules->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridDayRules->setSelectionMode(QAbstractItemView::SingleSelection);
    row->addWidget(GridDayRules, 1);
    auto* side = new QVBoxLayout;
    ButtonAddDayRule = pageButton(page, "ButtonAddDayRule", "添加规则");
    ButtonModifyDayRule = pageButton(page, "ButtonModifyDayRule", "修改规则");
    ButtonDeleteDayRule = pageButton(page, "ButtonDeleteDayRule", "删除规则");
    ButtonImportDayRules = pageButton(page, "ButtonImportDayRules", "导入日历…");
    for (QAbstractButton* b :
         {ButtonAddDayRule, ButtonModifyDayRule, ButtonDeleteDayRule, ButtonImportDayRules})
        side->addWidget(b);
    side->addStretch(1);
    row->addLayout(side);
    layout->addLayout(row, 1);

    auto* day = new QHBoxLayout;
    day->addWidget(new QLabel("查看日期", page));
    DateEditRuleDay = new QDateEdit(page);
    DateEditRuleDay->setObjectName("DateEditRuleDay");
    DateEditRuleDay->setDisplayFormat(DateFormat);
    DateEditRuleDay->setCalendarPopup(true);
    // Starts at today. ButtonAddDayRuleClick also uses this date as the first and last day of a
    // new rule.
    DateEditRuleDay->setDate(Clock::now().date());
    day->addWidget(DateEditRuleDay);
    day->addWidget(new QLabel("播放器", page));
    ComboBoxRuleDayPlayer = new QComboBox(page);
    ComboBoxRuleDayPlayer->setObjectName("ComboBoxRuleDayPlayer");
    ComboBoxRuleDayPlayer->setMinimumWidth(110);
    day->addWidget(ComboBoxRuleDayPlayer);
    day->addStretch(1);
    layout->addLayout(day);
    LabelRuleOfDay = new QLabel(page);
    LabelRuleOfDay->setObjectName("LabelRuleOfDay");
    LabelRuleOfDay->setWordWrap(true);
    layout->addWidget(LabelRuleOfDay);

    connect(ButtonAddDayRule, &QAbstractButton::clicked, this, &TDeSignForm::ButtonAddDayRuleClick);
    connect(ButtonModifyDayRule, &QAbstractButton::clicked, this,
            &TDeSignForm::ButtonModifyDayRuleClick);
    connect(GridDayRules, &QTableWidget::doubleClicked, this,
            &TDeSignForm::ButtonModifyDayRuleClick);
    connect(ButtonDeleteDayRule, &QAbstractButton::clicked, this,
            &TDeSignForm::ButtonDeleteDayRuleClick);
    connect(ButtonImportDayRules, &QAbstractButton::clicked, this,
            &TDeSignForm::ButtonImportDayRulesClick);
    connect(DateEditRuleDay, &QDateEdit::dateChanged, this, &TDeSignForm::ShowRuleOfDay);
    connect(ComboBoxRuleDayPlayer, &QComboBox::currentIndexChanged, this,
            &TDeSignForm::ShowRuleOfDay);
}

// Player ids are positions in ComboBoxDayPlayer, so this list's index is the id used by
// TDayRuleForm's combo and the grid's player column.
QStringList TDeSignForm::PlayerNames() const
{
    QStringList names;
    for (int i = 0; i < ComboBoxDayPlayer->count(); ++i)
        names.append(ComboBoxDayPlayer->itemText(i));
    return names;
}

// Re-reads every rule from the schedule database and rebuilds the grid and the rule-of-day label.
// Returns false when the tables are closed, leaving the grid untouched. Also returns false when
// the read fails; then the rule list and the grid are emptied. The previous row is kept and
// clamped: if row 4 was selected and a delete leaves four rules, row 3 is selected.
bool TDeSignForm::ReadDayRulesAgain()
{
    if (!m_tablesOpen)
        return false;
    const int row = GridDayRules->currentRow();
    bool read = true;
    try {
        m_dayRules = ReadDayRules(TDatabase::open(m_dataDir, ScheduleDatabase));
    } catch (const EKvError& e) {
        qCWarning(kvDesigner) << "Cannot read the day rules:" << e.message();
        m_dayRules.clear();
        read = false;
    }
    const QStringList players = PlayerNames();
    // Resizing both grows and shrinks the grid; each cell in the remaining rows is then replaced.
    GridDayRules->setRowCount(int(m_dayRules.size()));
    for (int r = 0; r < m_dayRules.size(); ++r) {
        const TDayRule& rule = m_dayRules[r];
        QStringList overlaps;
        // Each rule is checked against every other rule by RuleID, so a rule never lists itself
        // and a pair of overlapping rules appear in each other's rows.
        for (const TDayRule& other : std::as_const(m_dayRules))
            if (other.RuleID != rule.RuleID && RulesOverlap(rule, other))
                overlaps.append(other.Name);
        // AllPlayers shows as "全部". An id past the known players shows as "播放器 N" with N = id + 1,
        // as in TDayRuleForm.
        const QString player = rule.PlayerId == AllPlayers ? QStringLiteral("全部")
                               : rule.PlayerId < players.size()
                                   ? players[rule.PlayerId]
                                   : QStringLiteral("播放器 %1").arg(rule.PlayerId + 1);
        const QStringList cells = {rule.Name, datesText(rule),           kindText(rule),
                                   player,    rule.Yearly ? "是" : "否", overlaps.join("、")};
        for (int c = 0; c < cells.size(); ++c)
            GridDayRules->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    GridDayRules->resizeColumnsToContents();
    if (!m_dayRules.isEmpty())
        GridDayRules->selectRow(qBound(0, row, int(m_dayRules.size()) - 1));
    ShowRuleOfDay();
    return read;
}

// Grid rows are filled in m_dayRules order, so the current row indexes the list directly. Returns
// a copy, which stays valid after a later re-read replaces m_dayRules.
std::optional<TDayRule> TDeSignForm::CurrentDayRule() const
{
    const int row = GridDayRules->currentRow();
    if (row < 0 || row >= m_dayRules.size())
        return std::nullopt;
    return m_dayRules[row];
}

void TDeSignForm::ShowRuleOfDay()
{
    const QDate date = DateEditRuleDay->date();
    // With no item, or an item without data, the lookup is for AllPlayers.
    const int player = ComboBoxRuleDayPlayer->currentData().isValid()
                           ? ComboBoxRuleDayPlayer->currentData().toInt()
                           : AllPlayers;
    // The first rule returned is shown as the one that applies; any others on the same date are
    // listed as having no effect.
    const QList<TDayRule> found = RulesOnDate(m_dayRules, player, date);
    if (found.isEmpty()) {
        LabelRuleOfDay->setText("这一天没有规则，按模板播放。");
        return;
    }
    QString text = "这一天适用: " + summary(found.first());
    if (found.size() > 1) {
        QStringList beaten;
        for (qsizetype i = 1; i < found.size(); ++i)
            beaten.append(summary(found[i]));
        text += "；同一天的 " + beaten.join("、") + " 不起作用。";
    }
    LabelRuleOfDay->setText(text);
}

// Runs write inside one transaction on a freshly opened database; commit is reached only if write
// returns. On failure it logs the doing text, informs the operator and returns false. The grid is
// re-read in both cases, so it shows what is stored.
bool TDeSignForm::WriteDayRule(const QString& doing,
                               const std::function<void(const TDatabase&)>& write)
{
    bool written = true;
    try {
        const TDatabase db = TDatabase::open(m_dataDir, ScheduleDatabase);
        TTransaction transaction(db);
        write(db);
        transaction.commit();
    } catch (const EKvError& e) {
        qCWarning(kvDesigner).noquote() << doing + ":" << e.message();
        Inform(SaveFailedText);
        written = false;
    }
    ReadDayRulesAgain();
    return written;
}

// The dialog is seeded with the date being viewed. The id captured from InsertDayRule is used,
// after WriteDayRule's re-read, to select the new rule's row.
void TDeSignForm::ButtonAddDayRuleClick()
{
    if (!m_tablesOpen)
        return;
    TDayRuleForm form(this, PlayerNames(), true);
    TDayRule fresh;
    fresh.First = fresh.Last = DateEditRuleDay->date();
    form.SetRule(fresh);
    if (form.exec() != QDialog::Accepted)
        return;
    const TDayRule rule = form.Rule();
    QString id;
    if (WriteDayRule("Cannot add the day rule " + rule.Name,
                     [&](const TDatabase& db) { id = InsertDayRule(db, rule); }))
        for (int r = 0; r < m_dayRules.size(); ++r)
            if (m_dayRules[r].RuleID == id)
                GridDayRules->selectRow(r);
}

// Also reached by double-clicking the grid. Rule() starts from the rule given to SetRule, so the
// RuleID sent to UpdateDayRule is the current one.
void TDeSignForm::ButtonModifyDayRuleClick()
{
    const std::optional<TDayRule> current = CurrentDayRule();
    if (!m_tablesOpen || !current)
        return;
    TDayRuleForm form(this, PlayerNames(), false);
    form.SetRule(*current);
    if (form.exec() != QDialog::Accepted)
        return;
    const TDayRule rule = form.Rule();
    WriteDayRule("Cannot change the day rule " + rule.RuleID,
                 [&](const TDatabase& db) { UpdateDayRule(db, rule); });
}

void TDeSignForm::ButtonDeleteDayRuleClick()
{
    const std::optional<TDayRule> current = CurrentDayRule();
    if (!m_tablesOpen || !current)
        return;
    // Asks by the rule's name; a No answer leaves everything as it is.
    if (!AskYes(QStringLiteral("是否真的要删除规则“%1”吗？").arg(current->Name)))
        return;
    WriteDayRule("Cannot delete the day rule " + current->RuleID,
                 [&](const TDatabase& db) { DeleteDayRule(db, current->RuleID); });
}

// Imports a calendar file chosen by the operator. ChooseCalendar returning empty is taken as a
// cancel. The result message counts added and already known rules and lists skipped events. A
// refused calendar and a storage failure give different messages. The grid is re-read whatever
// happened.
void TDeSignForm::ButtonImportDayRulesClick()
{
    if (!m_tablesOpen)
        return;
    const QString path = ChooseCalendar();
    if (path.isEmpty())
        return;
    try {
        const THolidayImport result =
            ImportHolidays(TDatabase::open(m_dataDir, ScheduleDatabase), path);
        qCInfo(kvDesigner) << "Imported" << path << ":" << result.added << "day rules added,"
                           << result.known << "known already," << result.skipped.size()
                           << "events left out";
        QString text = QStringLiteral("日历已导入：新增 %1 条规则，%2 条原已有。")
                           .arg(result.added)
                           .arg(result.known);
        if (!result.skipped.isEmpty()) {
            // The first few; the designer's log holds them all.
            constexpr int Shown = 10;
            // For example, 13 skipped events show a count of 13, then the first 10 lines, then
            // "……".
            text += QStringLiteral("\n%1 个事件未导入：\n").arg(result.skipped.size()) +
                    result.skipped.mid(0, Shown).join('\n');
            if (result.skipped.size() > Shown)
                text += QStringLiteral("\n……");
        }
        Inform(text);
    } catch (const EHolidayCalendar& e) {
        qCWarning(kvDesigner) << "The calendar" << path << "is refused:" << e.message();
        Inform(QStringLiteral("日历文件无法导入，没有写入任何规则：\n") + e.message());
    } catch (const EKvError& e) {
        qCWarning(kvDesigner) << "Cannot import the calendar" << path << ":" << e.message();
        Inform("数据保存失败，请检查输入的数据！");
    }
    ReadDayRulesAgain();
}
