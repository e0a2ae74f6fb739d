/*
 * The operator list of account management. The constructor adds two computed columns to the
 * operator table and shows User with them through a TDataSetModel in a grid, then opens the table.
 * The add and password commands open their own modal dialogs with the same skin. After an add, the
 * table is closed and reopened so that the new rows appear. Delete works on the current row and
 * refuses to remove the last administrator. setSignedIn decides whether a password change for
 * another operator skips the old password.
 */
#include "ModifyUserUnit.h"

#include "AccountsLog.h"
#include "AddUserUnit.h"
#include "DataGrid.h"
#include "DataSetModel.h"
#include "DialogParts.h"
#include "Folders.h"
#include "ModifyPassUnit.h"
#include "MsgBox.h"
#include "OperatorAccounts.h"
#include "Query.h"
#include "SkinFile.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TModifyUserForm::TModifyUserForm(QWidget* owner) : QDialog(owner)
{
    setObjectName("ModifyUserForm");
    setWindowTitle("用户信息修改");
    setMinimumSize(520, 320);
    // Every row shows the same fixed mask, so no stored password or hash reaches the grid.
    m_table.addCalcField("NewPassStr",
                         [](const TDataSet&, int) { return QStringLiteral("*****************"); });
    // The stored rights are compared without regard to case by IsAdministrator; any other value
    // shows as ordinary rights.
    m_table.addCalcField("NewPopedom", [](const TDataSet& rows, int row) {
        return IsAdministrator(rows.value(row, "Popedom").toString()) ? QStringLiteral("超级用户")
                                                                      : QStringLiteral("普通用户");
    });
    const Qt::Alignment centred = Qt::AlignCenter;
    // The grid shows only these three columns, in this order, each centred.
    m_model = new TDataSetModel(&m_table,
                                {{"User", "用户ID号", centred},
                                 {"NewPassStr", "密码", centred},
                                 {"NewPopedom", "用户权限", centred}},
                                this);
    auto* layout = new QVBoxLayout(this);
    DBGridUser = new QTableView(this);
    DBGridUser->setObjectName("DBGridUser");
    DBGridUser->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    DBGridUser->verticalHeader()->hide();
    DBGridUser->setTextElideMode(Qt::ElideNone);
    LinkGrid(DBGridUser, m_model);
    layout->addWidget(DBGridUser);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    ButtonAdd = AddButton(buttons, "ButtonAdd", "增加用户");
    ButtonDelete = AddButton(buttons, "ButtonDelete", "删除用户");
    ButtonModifyPass = AddButton(buttons, "ButtonModifyPass", "修改密码");
    ButtonExit = AddButton(buttons, "ButtonExit", "取消");
    connect(ButtonAdd, &QPushButton::clicked, this, &TModifyUserForm::ButtonAddClick);
    connect(ButtonDelete, &QPushButton::clicked, this, &TModifyUserForm::ButtonDeleteClick);
    connect(ButtonModifyPass, &QPushButton::clicked, this, &TModifyUserForm::ButtonModifyPassClick);
    connect(ButtonExit, &QPushButton::clicked, this, &QDialog::reject);
    CentreOnScreen(this);
    // The table is opened after the model is built, and stays inactive if opening fails.
    openTable();
}

void TModifyUserForm::setSkinFile(const QString& skinFile)
{
    m_skinFile = skinFile;
    ApplySkinFileTo(this, skinFile);
}

// The remembered administrator is cleared first, so an empty name, a missing row or a read error
// all leave none.
void TModifyUserForm::setSignedIn(const QString& user)
{
    m_administrator.clear();
    if (user.isEmpty())
        return;
    try {
        // The rights as the table holds them now, not as the console remembers them.
        TTable table;
        table.open(DataDir(), OperatorTable);
        // Only a row that exists and holds administrator rights sets m_administrator.
        if (table.findKey({user}) && IsAdministrator(table.fieldByName("Popedom").asString()))
            m_administrator = user;
    } catch (const EKvError& e) {
        qCWarning(kvAccounts) << "The signed-in operator's rights cannot be read:" << e.message();
    }
}

// A failure is only logged; each command then sees an inactive table and returns early.
void TModifyUserForm::openTable()
{
    try {
        m_table.open(DataDir(), OperatorTable);
    } catch (const EKvError& e) {
        qCWarning(kvAccounts) << "The operator table cannot be opened:" << e.message();
    }
}

void TModifyUserForm::ButtonAddClick()
{
    TAddUserForm form(this);
    ApplySkinFileTo(&form, m_skinFile);
    // The table is not refreshed while the add dialog is open.
    form.exec();
    // Closing and reopening reloads the rows, so operators added in the dialog show in the grid.
    m_table.close();
    openTable();
}

// The count runs a fresh query each time and matches the rights without regard to case, as
// IsAdministrator does. Its errors reach the caller's catch.
int TModifyUserForm::administratorCount() const
{
    TQuery query(DataDir(), OperatorDatabase);
    query.setSql("SELECT * FROM Operator WHERE upper(Popedom) = upper(:_Popedom)");
    query.setParam("_Popedom", AdministratorRights);
    query.prepare();
    query.open();
    return query.recordCount();
}

void TModifyUserForm::ButtonDeleteClick()
{
    try {
        // Nothing happens without an open table and a current row.
        if (!m_table.active() || m_table.recNo() < 0)
            return;
        // Deleting an administrator is refused when the count is 1 and allowed when it is 2 or
        // more; ordinary operators are never counted.
        if (IsAdministrator(m_table.fieldByName("Popedom").asString()) &&
            administratorCount() == 1) {
            ShowMessageBox(this, windowTitle(), MsgIcon::Warning, "最后一个超级用户不能删除！");
            return;
        }
        // The row is deleted only after a Yes.
        if (ShowMessageBox(this, windowTitle(), MsgIcon::Question, "是否要删除当前用户？",
                           MsgButtons::YesNo) == MsgAnswer::Yes)
            m_table.deleteRecord();
    } catch (const EKvError& e) {
        qCWarning(kvAccounts) << "An operator could not be deleted:" << e.message();
        ShowMessageBox(this, windowTitle(), MsgIcon::Warning,
                       QStringLiteral("删除用户失败，数据没有改变：\n%1").arg(e.message()));
    }
}

void TModifyUserForm::ButtonModifyPassClick()
{
    if (!m_table.active() || m_table.recNo() < 0)
        return;
    const QString user = m_table.fieldByName("User").asString();
    // Example: with m_administrator "A", choosing "B" skips the old password, while choosing "A"
    // asks for it. With no administrator set, it is always asked for.
    const bool forAnother = !m_administrator.isEmpty() && user != m_administrator;
    TModifyPassForm form(user, this, !forAnother);
    ApplySkinFileTo(&form, m_skinFile);
    form.exec();
}

// Any way of closing ends with Rejected, so exec never returns Accepted for this dialog.
void TModifyUserForm::done(int)
{
    m_table.close();
    QDialog::done(Rejected);
}
