/*
 * A dialog that changes one operator's password. The constructor builds three password edits and
 * hides the old-password row when the caller does not want it asked for. It also chains the keys
 * so that Enter in the last edit presses OK. A click first checks that the fields are filled, then
 * calls changePassword. That method opens the table, finds the operator and checks the old
 * password on a worker thread. It then checks that the new passwords match and the administrator
 * length rule, and stores a fresh hash. Only a true result shows the success box and accepts.
 */
#include "ModifyPassUnit.h"

#include "AccountsLog.h"
#include "DialogParts.h"
#include "EditKeys.h"
#include "Folders.h"
#include "MsgBox.h"
#include "OperatorAccounts.h"
#include "Table.h"
#include "Waiting.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

// The user name is kept as given and looked up again on each attempt.
TModifyPassForm::TModifyPassForm(const QString& user, QWidget* owner, bool askOldPassword)
    : QDialog(owner), m_user(user), m_askOldPassword(askOldPassword)
{
    setObjectName("ModifyPassForm");
    setWindowTitle("修改密码");
    QFormLayout* form = AddForm(this);
    EditOldPass = AddEdit(form, "EditOldPass", "原始密码", true);
    EditNewPass1 = AddEdit(form, "EditNewPass1", "新密码", true);
    EditNewPass2 = AddEdit(form, "EditNewPass2", "确认密码", true);
    AddOkAndExit(this, "确定", ButtonOk, ButtonExit);
    SetTabChain({EditOldPass, EditNewPass1, EditNewPass2, ButtonOk, ButtonExit});
    if (askOldPassword) {
        SetEditKeys(EditOldPass, nullptr, EditNewPass1);
        SetEditKeys(EditNewPass1, EditOldPass, EditNewPass2);
    } else {
        // Hiding the row hides both the label and the edit; a hidden edit takes no focus, so the
        // tab chain skips it.
        form->setRowVisible(EditOldPass, false);
        SetEditKeys(EditNewPass1, nullptr, EditNewPass2);
    }
    // Enter in the last edit presses OK instead of moving on.
    SetEditKeys(EditNewPass2, EditNewPass1, nullptr, ButtonOk);
    connect(ButtonOk, &QPushButton::clicked, this, &TModifyPassForm::ButtonOkClick);
    (askOldPassword ? EditOldPass : EditNewPass1)->setFocus();
}

void TModifyPassForm::ButtonOkClick()
{
    // The old password is required only when it is asked for; missing fields end the click without
    // a message.
    if ((m_askOldPassword && EditOldPass->text().isEmpty()) || EditNewPass1->text().isEmpty() ||
        EditNewPass2->text().isEmpty())
        return;
    // changePassword shows its own warnings, so a false result needs nothing more here.
    if (!changePassword())
        return;
    ShowMessageBox(this, windowTitle(), MsgIcon::Information, "用户密码修改成功！     ");
    accept();
}

bool TModifyPassForm::changePassword()
{
    TTable table;
    try {
        table.open(DataDir(), OperatorTable);
        // If the operator's row is not found, the method returns false without any message.
        if (!table.findKey({m_user}))
            return false;
        const QString stored = table.fieldByName("Pass").asString();
        const QString old = EditOldPass->text();
        // The hashes are checked and made away from the main thread; the table stays on it.
        if (m_askOldPassword &&
            !WaitFor<bool>(this, [&] { return PasswordMatches(old, stored); })) {
            Warn(this, "原始密码错误，请重新输入！", EditOldPass);
            return false;
        }
        if (EditNewPass1->text() != EditNewPass2->text()) {
            Warn(this, "密码不一致，请重新输入！", EditNewPass1);
            return false;
        }
        // The length rule follows the rights stored for the target operator, not the rights of
        // whoever is signed in.
        if (IsAdministrator(table.fieldByName("Popedom").asString()) &&
            EditNewPass1->text().size() < AdministratorPasswordMinLength) {
            Warn(this, AdministratorPasswordTooShort(), EditNewPass1);
            return false;
        }
        const QString password = EditNewPass1->text();
        // StorePasswordHash cancels the edit and rethrows if posting fails, which lands in the
        // catch below.
        StorePasswordHash(table, WaitFor<QString>(this, [&] { return HashPassword(password); }));
        if (!m_askOldPassword)
            qCInfo(kvAccounts) << "An administrator set a new password for another operator";
        return true;
    } catch (const EKvError& e) {
        // The password stays as it was and the dialog open.
        qCWarning(kvAccounts) << "A password could not be changed:" << e.message();
        // The focus goes to the first visible edit, which depends on whether the old password is
        // asked for.
        Warn(this, QStringLiteral("密码修改失败，数据没有保存：\n%1").arg(e.message()),
             m_askOldPassword ? EditOldPass : EditNewPass1);
        return false;
    }
}
