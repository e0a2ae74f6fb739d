/*
 * A dialog for adding operators one at a time. The constructor builds a rights list, a user-name
 * edit and two password edits, and wires the arrow and Enter keys so Enter in the second password
 * edit presses the add button. Each click checks the input in a fixed order: all fields filled,
 * the passwords match, the name fits, and an administrator's password is long enough. It then
 * opens the operator table, hashes the password on a worker thread through WaitFor and adds the
 * row with AddOperatorHashed. After a success the edits are cleared and the dialog stays open;
 * only the cancel button closes it.
 */
#include "AddUserUnit.h"

#include "AccountsLog.h"
#include "DialogParts.h"
#include "EditKeys.h"
#include "Folders.h"
#include "MsgBox.h"
#include "OperatorAccounts.h"
#include "Table.h"
#include "Waiting.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

TAddUserForm::TAddUserForm(QWidget* owner) : QDialog(owner)
{
    setObjectName("AddUserForm");
    setWindowTitle("增加用户");
    QFormLayout* form = AddForm(this);
    ComboBoxPopedomList = new QComboBox(this);
    ComboBoxPopedomList->setObjectName("ComboBoxPopedomList");
    ComboBoxPopedomList->addItems({"普通用户", "超级用户"});
    ComboBoxPopedomList->setCurrentIndex(0);
    form->addRow("权限", ComboBoxPopedomList);
    EditUser = AddEdit(form, "EditUser", "用户名", false);
    EditPass1 = AddEdit(form, "EditPass1", "密码", true);
    EditPass2 = AddEdit(form, "EditPass2", "确认密码", true);
    AddOkAndExit(this, "添加", ButtonOk, ButtonExit);
    SetTabChain({ComboBoxPopedomList, EditUser, EditPass1, EditPass2, ButtonOk, ButtonExit});
    SetEditKeys(EditUser, ComboBoxPopedomList, EditPass1);
    SetEditKeys(EditPass1, EditUser, EditPass2);
    SetEditKeys(EditPass2, EditPass1, ButtonOk, ButtonOk);
    connect(ButtonOk, &QPushButton::clicked, this, &TAddUserForm::ButtonOkClick);
    EditUser->setFocus();
}

void TAddUserForm::ButtonOkClick()
{
    // Any empty field stops the click without a message; the focus returns to the user name.
    if (EditPass1->text().isEmpty() || EditPass2->text().isEmpty() || EditUser->text().isEmpty()) {
        EditUser->setFocus();
        return;
    }
    // The passwords are compared before the name is checked, so a mismatch is reported first even
    // when the name is also too long.
    if (EditPass1->text() != EditPass2->text()) {
        Warn(this, "密码不一致，请重新输入！", EditPass1);
        return;
    }
    if (!UserNameFits(EditUser->text())) {
        Warn(this, UserNameTooLong(), EditUser);
        return;
    }
    // Index 1 is the second item added in the constructor, the administrator rights; index 0 adds
    // an ordinary operator.
    const bool administrator = ComboBoxPopedomList->currentIndex() == 1;
    if (administrator && EditPass1->text().size() < AdministratorPasswordMinLength) {
        Warn(this, AdministratorPasswordTooShort(), EditPass1);
        return;
    }
    // The table is opened on each click, so rows added meanwhile by another console are seen by
    // findKey.
    TTable table;
    try {
        table.open(DataDir(), OperatorTable);
        const QString user = EditUser->text();
        const QString password = EditPass1->text();
        // The hash is made away from the main thread; the table stays on it.
        const bool exists = table.findKey({user});
        // The || short-circuits: when the key already exists, neither the hash nor the add runs.
        // AddOperatorHashed looks the key up again and reports Exists the same way.
        if (exists ||
            AddOperatorHashed(table, user,
                              WaitFor<QString>(this, [&] { return HashPassword(password); }),
                              administrator) == TAddOperator::Exists) {
            Warn(this, "用户已经存在，请重新输入！", EditUser);
        } else {
            // The edits are cleared after a success so the next operator can be typed straight
            // away.
            ShowMessageBox(this, windowTitle(), MsgIcon::Information, "添加用户成功！");
            EditUser->clear();
            EditPass1->clear();
            EditPass2->clear();
            EditUser->setFocus();
        }
    } catch (const EKvError& e) {
        // The dialog stays open with what was typed, for another try.
        qCWarning(kvAccounts) << "An operator could not be added:" << e.message();
        Warn(this, QStringLiteral("添加用户失败，数据没有保存：\n%1").arg(e.message()), EditUser);
    }
    // The table is closed after both a success and a caught EKvError.
    table.close();
}
