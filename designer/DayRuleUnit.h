#pragma once
// "添加节假日规则" / "修改节假日规则": the name, first and last date, kind (a day off, or a
// make-up day with the weekday whose week library it reads), the players and whether the
// rule repeats every year. "确定" checks the rule; a new rule is then saved, a changed
// one after the operator's yes.
#include "DayRules.h"
#include "DesignDialog.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

class TDayRuleForm : public TDesignDialog
{
    Q_OBJECT
public:
    // playerNames: "播放器一" … of the console's players.
    explicit TDayRuleForm(QWidget* parent, const QStringList& playerNames = {},
                          bool newRule = true);

    // Shows the rule's fields; Rule() gives them back over it (its number and UID kept).
    void SetRule(const TDayRule& rule);
    TDayRule Rule() const;

    QLineEdit* EditRuleName = nullptr; // at most 50 characters
    QDateEdit* DateEditFirst = nullptr;
    QDateEdit* DateEditLast = nullptr;
    QComboBox* ComboBoxRuleKind = nullptr;   // "休息", "调休"
    QComboBox* ComboBoxWeekDay = nullptr;    // "", "星期一" … "星期日"
    QComboBox* ComboBoxRulePlayer = nullptr; // "全部播放器", then each player
    QCheckBox* CheckBoxYearly = nullptr;

protected:
    void Remember() override;
    void OkClick() override;

private:
    TDayRule m_rule;
    TDayRule m_remembered;
    bool m_new = false;
};
