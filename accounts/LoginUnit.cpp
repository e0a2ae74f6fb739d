#include "LoginUnit.h"

#include "AccountsLog.h"
#include "DialogParts.h"
#include "EditKeys.h"
#include "Folders.h"
#include "MsgBox.h"
#include "OperatorAccounts.h"
#include "SchemaVersion.h"
#include "Waiting.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace
{
QString openErrorText()
{
    return QStringLiteral("打开数据库错误,数据目录中的用户表不存在或无法打开!\n") + SetupAdvice();
}

// The operators live on a database server that cannot be reached just now.
QString serverErrorText()
{
    return QStringLiteral("数据库服务器无法连接,不能登录!\n请检查网络和数据库服务器后再试。");
}

QString errorText(const EKvError& e)
{
    if (dynamic_cast<const ESchemaVersion*>(&e))
        return QStringLiteral("不能登录!\n") + e.message();
    return dynamic_cast<const EServerUnavailable*>(&e) ? serverErrorText() : openErrorText();
}

// A fresh hash of the password, for a row whose stored form is to be replaced; empty
// (the row keeps its form, logged) when none can be made: the login goes on.
QString FreshHashOrNothing(const QString& typed)
{
    try {
        return HashPassword(typed);
    } catch (const EKvError& e) {
        qCWarning(kvAccounts) << "A stored password cannot be hashed afresh:" << e.message();
        return {};
    }
}
} // namespace

TLoginForm::TLoginForm(QWidget* owner) : QDialog(owner)
{
    setObjectName("LoginForm");
    setWindowTitle("登录窗口");
    QFormLayout* form = AddForm(this);
    EditUser = AddEdit(form, "EditUser", "用户名", false);
    EditPass = AddEdit(form, "EditPass", "密码", true);
    AddOkAndExit(this, "确定", ButtonOk, ButtonExit);
    SetTabChain({EditUser, EditPass, ButtonOk, ButtonExit});
    SetEditKeys(EditUser, nullptr, EditPass);
    SetEditKeys(EditPass, EditUser, nullptr, ButtonOk);
    connect(ButtonOk, &QPushButton::clicked, this, &TLoginForm::ButtonOkClick);
    EditUser->setFocus();
    CentreOnScreen(this);

    try {
        m_table.open(DataDir(), OperatorTable);
    } catch (const EKvError& e) {
        qCWarning(kvAccounts) << "The operator table cannot be opened:" << e.message();
        ShowMessageBox(this, "登录窗口", MsgIcon::Warning, errorText(e));
    }
}

void TLoginForm::ButtonOkClick()
{
    const QString user = EditUser->text();
    const QString typed = EditPass->text();
    if (user.isEmpty() || typed.isEmpty())
        return;
    try {
        // The rows as they are now: another console may have changed them, and a login
        // without the tables' server fails here.
        m_table.refresh();
        if (!m_table.findKey({user})) {
            WaitFor(this, [&] { SpendPasswordCheck(typed); });
            refuse("用户名不存在，请重新输入！");
            return;
        }
        // The hashes are made and checked away from the main thread; the table stays on it.
        const QString stored = m_table.fieldByName("Pass").asString();
        bool matches = false;
        QString fresh;
        WaitFor(this, [&] {
            matches = PasswordMatches(typed, stored);
            if (matches && PasswordNeedsRehash(stored))
                fresh = FreshHashOrNothing(typed);
        });
        if (!matches) {
            refuse("密码错误，请重新输入！");
            return;
        }
        m_administrator = IsAdministrator(m_table.fieldByName("Popedom").asString());
        if (!fresh.isEmpty())
            ReplaceStoredPassword(m_table, fresh);
    } catch (const EKvError& e) {
        qCWarning(kvAccounts) << "The operator table cannot be read:" << e.message();
        refuse(errorText(e));
        return;
    }
    m_loggedIn = true;
    accept();
}

void TLoginForm::refuse(const QString& text)
{
    Warn(this, text, EditUser);
}

void TLoginForm::done(int)
{
    m_table.close();
    QDialog::done(m_loggedIn ? Accepted : Rejected);
}
