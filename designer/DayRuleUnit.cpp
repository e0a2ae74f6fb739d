/*
 * Builds the day rule form and maps a TDayRule to its widgets and back. SetRule copies the rule
 * into m_rule and the widgets. Rule starts from m_rule and overwrites only what the form edits, so
 * other fields pass through unchanged. The kind combo's index doubles as the TDayRuleKind value,
 * and the weekday combo is enabled only for a make-up day. OkClick validates the rule and, through
 * the base class's save flag, decides whether the dialog ends Accepted.
 */
#include "DayRuleUnit.h"

#include "Clock.h"
#include "MsgBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace
{
// The weekday list shows Monday first; the week libraries count 1 = Sunday.
int weekDayOfIndex(int index)
{
    // Index 1 (Monday) gives 1 % 7 + 1 = 2, and index 7 (Sunday) gives 7 % 7 + 1 = 1. Index 0, the
    // blank item, gives 0.
    return index <= 0 ? 0 : index % 7 + 1;
}

int indexOfWeekDay(int weekDay)
{
    // This is the inverse of weekDayOfIndex. Weekday 2 gives (2 + 5) % 7 + 1 = 1, and weekday 1
    // gives 7. Anything outside 1..7, including 0, selects the blank item.
    return weekDay < 1 || weekDay > 7 ? 0 : (weekDay + 5) % 7 + 1;
}

QDateEdit* makeDate(QWidget* parent, const char* name)
{
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat("yyyy-MM-dd");
    edit->setCalendarPopup(true);
    edit->setDateRange(QDate(1900, 1, 1), QDate(9999, 12, 31));
    return edit;
}
} // namespace

TDayRuleForm::TDayRuleForm(QWidget* parent, const QStringList& playerNames, bool newRule)
    : TDesignDialog(parent, "TDayRuleForm", newRule ? "添加节假日规则" : "修改节假日规则"),
      m_new(newRule)
{
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    EditRuleName = new QLineEdit(this);
    EditRuleName->setObjectName("EditRuleName");
    EditRuleName->setMaxLength(50);
    fields->addRow("规则名称", EditRuleName);
    DateEditFirst = makeDate(this, "DateEditFirst");
    fields->addRow("第一天", DateEditFirst);
    DateEditLast = makeDate(this, "DateEditLast");
    fields->addRow("最后一天", DateEditLast);
    ComboBoxRuleKind = new QComboBox(this);
    ComboBoxRuleKind->setObjectName("ComboBoxRuleKind");
    // The items stay in this order because the combo index is cast to and from TDayRuleKind in
    // SetRule, Rule and followKind.
    ComboBoxRuleKind->addItems(
        {DayRuleKindName(TDayRuleKind::DayOff), DayRuleKindName(TDayRuleKind::MakeUp)});
    fields->addRow("类别", ComboBoxRuleKind);
    ComboBoxWeekDay = new QComboBox(this);
    ComboBoxWeekDay->setObjectName("ComboBoxWeekDay");
    // Index 0 is a blank entry meaning no weekday, so indexes 1..7 line up with weekDayOfIndex.
    ComboBoxWeekDay->addItem(QString());
    for (int index = 1; index <= 7; ++index)
        ComboBoxWeekDay->addItem(WeekDayName(weekDayOfIndex(index)));
    fields->addRow("调休按", ComboBoxWeekDay);
    ComboBoxRulePlayer = new QComboBox(this);
    ComboBoxRulePlayer->setObjectName("ComboBoxRulePlayer");
    // Each item's data is the player id that Rule() stores: AllPlayers for the first item, then
    // the position in playerNames.
    ComboBoxRulePlayer->addItem("全部播放器", AllPlayers);
    for (int i = 0; i < playerNames.size(); ++i)
        ComboBoxRulePlayer->addItem(playerNames[i], i);
    fields->addRow("播放器", ComboBoxRulePlayer);
    CheckBoxYearly = new QCheckBox("每年重复", this);
    CheckBoxYearly->setObjectName("CheckBoxYearly");
    fields->addRow(QString(), CheckBoxYearly);
    layout->addLayout(fields);
    layout->addLayout(ButtonRow());

    // A weekday means something for a make-up day only.
    const auto followKind = [this] {
        const bool makeUp = ComboBoxRuleKind->currentIndex() == int(TDayRuleKind::MakeUp);
        ComboBoxWeekDay->setEnabled(makeUp);
        if (!makeUp)
            ComboBoxWeekDay->setCurrentIndex(0);
    };
    // Connected before the SetRule call below, so setting the kind there already enables or clears
    // the weekday combo.
    connect(ComboBoxRuleKind, &QComboBox::currentIndexChanged, this, followKind);
    TDayRule fresh;
    fresh.First = fresh.Last = Clock::now().date();
    // A new form starts with a nameless rule for today; callers may replace it with another
    // SetRule.
    SetRule(fresh);
}

void TDayRuleForm::SetRule(const TDayRule& rule)
{
    m_rule = rule;
    EditRuleName->setText(rule.Name);
    DateEditFirst->setDate(rule.First);
    DateEditLast->setDate(rule.Last);
    ComboBoxRuleKind->setCurrentIndex(int(rule.Kind));
    ComboBoxWeekDay->setEnabled(rule.Kind == TDayRuleKind::MakeUp);
    // Set after the kind, because a kind change can reset the weekday to blank through followKind.
    ComboBoxWeekDay->setCurrentIndex(indexOfWeekDay(rule.WeekDay));
    // A rule for a player this console does not have shows (and keeps) its number.
    if (ComboBoxRulePlayer->findData(rule.PlayerId) < 0)
        ComboBoxRulePlayer->addItem(QStringLiteral("播放器 %1").arg(rule.PlayerId + 1),
                                    rule.PlayerId);
    // For example, PlayerId 4 on a console with two players adds "播放器 5" with data 4, and Rule()
    // then returns 4 unchanged.
    ComboBoxRulePlayer->setCurrentIndex(ComboBoxRulePlayer->findData(rule.PlayerId));
    CheckBoxYearly->setChecked(rule.Yearly);
}

TDayRule TDayRuleForm::Rule() const
{
    TDayRule rule = m_rule;
    // Trimmed, so a name of only spaces fails the empty-name check in OkClick.
    rule.Name = EditRuleName->text().trimmed();
    rule.First = DateEditFirst->date();
    rule.Last = DateEditLast->date();
    rule.Kind = TDayRuleKind(ComboBoxRuleKind->currentIndex());
    rule.WeekDay =
        rule.Kind == TDayRuleKind::MakeUp ? weekDayOfIndex(ComboBoxWeekDay->currentIndex()) : 0;
    rule.PlayerId = ComboBoxRulePlayer->currentData().toInt();
    rule.Yearly = CheckBoxYearly->isChecked();
    return rule;
}

void TDayRuleForm::Remember()
{
    // The snapshot that OkClick compares against. It is taken through Rule(), so both sides are
    // built the same way.
    m_remembered = Rule();
}

void TDayRuleForm::OkClick()
{
    const TDayRule rule = Rule();
    // An unchanged existing rule closes without asking. The flag is still clear, so the result is
    // Rejected and the caller writes nothing.
    if (!m_new && rule == m_remembered) {
        done(Rejected);
        return;
    }
    const auto inform = [this](const QString& text) {
        ShowMessageBox(this, "Corvanta", MsgIcon::Information, text);
    };
    // Each failed check informs the operator and returns, leaving the dialog open for correction.
    if (rule.Name.isEmpty()) {
        inform("规则名称不能为空,请输入规则名称！");
        return;
    }
    if (rule.Last < rule.First) {
        inform("最后一天不能早于第一天!");
        return;
    }
    if (rule.Kind == TDayRuleKind::MakeUp && rule.WeekDay == 0) {
        inform("调休日请选择按星期几上课！");
        return;
    }
    // A new rule is flagged without asking. For a changed rule, a No answer still closes the
    // dialog, with result Rejected.
    if (m_new || AskYes("数据已经改变，是否要保存？"))
        SetSaveFlag();
    done(Rejected);
}
