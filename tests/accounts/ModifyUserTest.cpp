// Account management through the library's exports ModifyUserInfo and ModifyUserInfoAs.
#include "AccountsFixture.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTableView>

namespace
{

// Reads one grid row as display strings, column by column, so a test compares what the operator
// sees rather than what the table stores; row must lie below the model's rowCount.
QStringList gridRow(QWidget* dialog, int row)
{
    const QAbstractItemModel* model = dialog->findChild<QTableView*>("DBGridUser")->model();
    QStringList cells;
    for (int column = 0; column < model->columnCount(); ++column)
        cells << model->index(row, column).data().toString();
    return cells;
}

// Selects a whole row of the user grid, so the dialog's Delete and password buttons act on that
// operator.
void selectRow(QWidget* dialog, int row)
{
    dialog->findChild<QTableView*>("DBGridUser")->selectRow(row);
}

// The three rows cover an upper-case administrators right, a guest with an empty password, and a
// password stored as typed with empty rights. Every password cell shows the same 17 stars,
// whatever is stored or whether anything is. Only the administrators right, in any letter case,
// gets the administrator label; guest and empty rights both get the ordinary one.
TEST_F(AccountsTest, TheGridHidesPasswordsAndNamesRights)
{
    addRow("a", HashPassword("pw"), "ADMINISTRATORS");
    addRow("b", "", "guest");
    addRow("c", "plain", "");
    QList<QStringList> rows;
    // The headers and rows are collected while the dialog is shown, and the rows are compared only
    // after modifyUserInfo has returned.
    kvtest::OnDialog("ModifyUserForm", [&](QWidget* dialog) {
        const auto* model = dialog->findChild<QTableView*>("DBGridUser")->model();
        EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "用户ID号");
        EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "密码");
        EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "用户权限");
        for (int r = 0; r < model->rowCount(); ++r)
            rows << gridRow(dialog, r);
        kvtest::ClickButton(dialog, "ButtonExit");
    });
    // Leaving the list with Exit makes the export return false, and every test here expects that
    // result whatever was changed inside.
    EXPECT_FALSE(modifyUserInfo(nullptr, ""));
    const QString stars(17, '*');
    EXPECT_EQ(rows,
              (QList<QStringList>{
                  {"a", stars, "超级用户"}, {"b", stars, "普通用户"}, {"c", stars, "普通用户"}}));
}

// With one administrator left, Delete on its row records exactly one message, a warning, and asks
// no Yes/No question first. Both rows remain. dialog->close() ends the list here instead of Exit.
TEST_F(AccountsTest, TheLastAdministratorCannotBeDeleted)
{
    addRow("chief", HashPassword("pw"), "ADMINISTRATORS");
    addRow("clerk", HashPassword("pw"), "guest");
    kvtest::OnDialog("ModifyUserForm", [&](QWidget* dialog) {
        selectRow(dialog, 0);
        kvtest::ClickButton(dialog, "ButtonDelete");
        dialog->close();
    });
    EXPECT_FALSE(modifyUserInfo(nullptr, ""));
    // operatorAnswers records each message box the library showed, in order, with its text, icon,
    // title and buttons.
    ASSERT_EQ(operatorAnswers.messages.size(), 1);
    EXPECT_EQ(operatorAnswers.messages[0].text, "最后一个超级用户不能删除！");
    EXPECT_EQ(operatorAnswers.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(operatorAnswers.messages[0].title, "用户信息修改");
    EXPECT_EQ(rowCount(), 2);
}

// Runs twice, deleting grid row 0 and then row 1, with the rights spelt in two letter cases, so
// either spelling counts as an administrator. The second pass re-adds only the operator the first
// pass removed, so the table again holds two administrators.
TEST_F(AccountsTest, WithTwoAdministratorsEitherCanBeDeletedAfterYes)
{
    for (int victim : {0, 1}) {
        SCOPED_TRACE(victim);
        for (const char* user : {"one", "two"})
            if (!row(user))
                addRow(user, HashPassword("pw"), victim ? "administrators" : "Administrators");
        operatorAnswers.messages.clear();
        // Queued answers are used one per question. The first Delete gets No and keeps both rows;
        // the second gets Yes. Exactly two messages result, so no last-administrator warning
        // appears while two remain.
        operatorAnswers.answers = {MsgAnswer::No, MsgAnswer::Yes};
        kvtest::OnDialog("ModifyUserForm", [&](QWidget* dialog) {
            selectRow(dialog, victim);
            kvtest::ClickButton(dialog, "ButtonDelete"); // No
            kvtest::ClickButton(dialog, "ButtonDelete"); // Yes
            // The grid loses the deleted row before Exit, so the list matches the table while the
            // dialog is still open.
            EXPECT_EQ(dialog->findChild<QTableView*>("DBGridUser")->model()->rowCount(), 1);
            kvtest::ClickButton(dialog, "ButtonExit");
        });
        EXPECT_FALSE(modifyUserInfo(nullptr, ""));
        ASSERT_EQ(operatorAnswers.messages.size(), 2);
        EXPECT_EQ(operatorAnswers.messages[0].text, "是否要删除当前用户？");
        EXPECT_EQ(operatorAnswers.messages[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(rowCount(), 1);
        EXPECT_FALSE(row(victim ? "two" : "one"));
    }
}

// With no rows, nothing can be selected, and neither Delete nor password change shows any message,
// not even a confirmation.
TEST_F(AccountsTest, DeletingFromAnEmptyTableDoesNothing)
{
    kvtest::OnDialog("ModifyUserForm", [&](QWidget* dialog) {
        kvtest::ClickButton(dialog, "ButtonDelete");
        kvtest::ClickButton(dialog, "ButtonModifyPass");
        kvtest::ClickButton(dialog, "ButtonExit");
    });
    EXPECT_FALSE(modifyUserInfo(nullptr, ""));
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
}

// Opens the add dialog from the list and runs the steps in it, then cancels both.
void inAddDialog(TModifyUserInfo modifyUserInfo, std::function<void(QWidget*)> steps,
                 QList<QStringList>* gridAfter = nullptr)
{
    // The add handler is registered before ButtonAdd is clicked, and the grid is read only after
    // that click returns. gridAfter therefore holds the rows added inside steps. When gridAfter is
    // null, the grid is not read.
    kvtest::OnDialog("ModifyUserForm", [=](QWidget* list) {
        kvtest::OnDialog("AddUserForm", [=](QWidget* add) {
            steps(add);
            kvtest::ClickButton(add, "ButtonExit");
        });
        kvtest::ClickButton(list, "ButtonAdd");
        if (gridAfter) {
            const auto* model = list->findChild<QTableView*>("DBGridUser")->model();
            for (int r = 0; r < model->rowCount(); ++r)
                *gridAfter << gridRow(list, r);
        }
        kvtest::ClickButton(list, "ButtonExit");
    });
    EXPECT_FALSE(modifyUserInfo(nullptr, ""));
}

// The combo starts on the ordinary right. A successful add empties the name and password fields
// but keeps the dialog open. Combo index 1 gives the administrators right. A 7-character
// administrator password is refused and the name is kept; 8 characters are accepted.
TEST_F(AccountsTest, AddingAnOperator)
{
    addRow("chief", HashPassword("pw"), "administrators");
    QList<QStringList> grid;
    inAddDialog(
        modifyUserInfo,
        [](QWidget* add) {
            EXPECT_EQ(add->findChild<QComboBox*>("ComboBoxPopedomList")->currentText(), "普通用户");
            kvtest::TypeInto(add, "EditUser", "clerk");
            kvtest::TypeInto(add, "EditPass1", "Pw1");
            kvtest::TypeInto(add, "EditPass2", "Pw1");
            kvtest::ClickButton(add, "ButtonOk");
            EXPECT_TRUE(add->findChild<QLineEdit*>("EditUser")->text().isEmpty());
            EXPECT_TRUE(add->findChild<QLineEdit*>("EditPass1")->text().isEmpty());
            // The dialog stays open for the next one.
            add->findChild<QComboBox*>("ComboBoxPopedomList")->setCurrentIndex(1);
            kvtest::TypeInto(add, "EditUser", "deputy");
            // An administrator's password has at least 8 characters.
            kvtest::TypeInto(add, "EditPass1", "Deputy2");
            kvtest::TypeInto(add, "EditPass2", "Deputy2");
            kvtest::ClickButton(add, "ButtonOk");
            EXPECT_EQ(add->findChild<QLineEdit*>("EditUser")->text(), "deputy");
            kvtest::TypeInto(add, "EditPass1", "Deputy22");
            kvtest::TypeInto(add, "EditPass2", "Deputy22");
            kvtest::ClickButton(add, "ButtonOk");
        },
        &grid);
    // Three messages are recorded: the success for clerk, the length warning for deputy, then the
    // success for deputy. Only the first two are checked by index.
    ASSERT_EQ(operatorAnswers.messages.size(), 3);
    EXPECT_EQ(operatorAnswers.messages[1].text, "超级用户的密码至少需要8个字符，请重新输入！");
    EXPECT_EQ(operatorAnswers.messages[1].icon, MsgIcon::Warning);
    EXPECT_EQ(operatorAnswers.messages[0].text, "添加用户成功！");
    EXPECT_EQ(operatorAnswers.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(operatorAnswers.messages[0].title, "增加用户");
    const auto clerk = row("clerk");
    ASSERT_TRUE(clerk);
    EXPECT_EQ(clerk->name, "clerk");
    EXPECT_EQ(clerk->popedom, "guest");
    // The new password is stored as a hash, not as typed, yet still matches "Pw1".
    EXPECT_TRUE(IsPasswordHash(clerk->pass));
    EXPECT_TRUE(PasswordMatches("Pw1", clerk->pass));
    EXPECT_EQ(row("deputy")->popedom, "administrators");
    EXPECT_EQ(grid.size(), 3) << "the list shows the new rows";
    TUserInfo info{};
    // Signing in as the new administrator sets the first rights character to '1'.
    EXPECT_TRUE(signIn("deputy", "Deputy22", info));
    EXPECT_EQ(info.Rights[0], '1');
}

// The first Ok has both a taken name and differing passwords, and message 0 is the mismatch, so
// the passwords are checked before the name. The second Ok, with matching passwords, is refused
// for the name. With the name cleared, Ok shows nothing at all, which keeps the count at two.
TEST_F(AccountsTest, AddingIsRefusedForAnExistingNameOrDifferingPasswords)
{
    addRow("chief", HashPassword("pw"), "administrators");
    const QString before = row("chief")->pass;
    inAddDialog(modifyUserInfo, [](QWidget* add) {
        kvtest::TypeInto(add, "EditUser", "chief");
        kvtest::TypeInto(add, "EditPass1", "new");
        kvtest::TypeInto(add, "EditPass2", "New");
        kvtest::ClickButton(add, "ButtonOk");
        kvtest::TypeInto(add, "EditPass2", "new");
        kvtest::ClickButton(add, "ButtonOk");
        kvtest::TypeInto(add, "EditUser", "");
        kvtest::ClickButton(add, "ButtonOk"); // nothing: an empty edit
    });
    ASSERT_EQ(operatorAnswers.messages.size(), 2);
    EXPECT_EQ(operatorAnswers.messages[0].text, "密码不一致，请重新输入！");
    EXPECT_EQ(operatorAnswers.messages[1].text, "用户已经存在，请重新输入！");
    EXPECT_EQ(rowCount(), 1);
    // The existing row's hash and right are unchanged, so a refused add never overwrites it.
    EXPECT_EQ(row("chief")->pass, before);
    EXPECT_EQ(row("chief")->popedom, "administrators");
}

// Opens the password dialog for the first row and runs the steps; a dialog still open
// afterwards is cancelled.
void inPassDialog(TModifyUserInfo modifyUserInfo, std::function<void(QWidget*)> steps)
{
    // Always works on grid row 0. steps may close the dialog by succeeding, so Exit is clicked
    // only while it is still visible.
    kvtest::OnDialog("ModifyUserForm", [=](QWidget* list) {
        kvtest::OnDialog("ModifyPassForm", [=](QWidget* pass) {
            steps(pass);
            if (pass->isVisible())
                kvtest::ClickButton(pass, "ButtonExit");
        });
        selectRow(list, 0);
        kvtest::ClickButton(list, "ButtonModifyPass");
        kvtest::ClickButton(list, "ButtonExit");
    });
    EXPECT_FALSE(modifyUserInfo(nullptr, ""));
}

// The old password is compared exactly, so "old1" is refused for "Old1" and the dialog stays open.
// The second try retypes only the old password and EditNewPass2. EditNewPass1 therefore still
// holds "New1" from before the refusal, and the new passwords now differ.
TEST_F(AccountsTest, AWrongOldPasswordLeavesTheTableAndTheDialogOpen)
{
    addRow("chief", HashPassword("Old1"), "administrators");
    const QString before = row("chief")->pass;
    inPassDialog(modifyUserInfo, [](QWidget* pass) {
        kvtest::TypeInto(pass, "EditOldPass", "old1");
        kvtest::TypeInto(pass, "EditNewPass1", "New1");
        kvtest::TypeInto(pass, "EditNewPass2", "New1");
        kvtest::ClickButton(pass, "ButtonOk");
        EXPECT_TRUE(pass->isVisible());
        kvtest::TypeInto(pass, "EditOldPass", "Old1");
        kvtest::TypeInto(pass, "EditNewPass2", "New2");
        kvtest::ClickButton(pass, "ButtonOk");
        EXPECT_TRUE(pass->isVisible());
    });
    ASSERT_EQ(operatorAnswers.messages.size(), 2);
    EXPECT_EQ(operatorAnswers.messages[0].text, "原始密码错误，请重新输入！");
    EXPECT_EQ(operatorAnswers.messages[0].title, "修改密码");
    EXPECT_EQ(operatorAnswers.messages[1].text, "密码不一致，请重新输入！");
    EXPECT_EQ(row("chief")->pass, before);
}

// A password kept as typed is still accepted as the old one. A 4-character new password is refused
// for an administrator. The accepted change stores a hash, and from then on only the new password
// signs in.
TEST_F(AccountsTest, ChangingAPassword)
{
    addRow("chief", "Old1", "administrators"); // kept as typed
    bool closed = false;
    inPassDialog(modifyUserInfo, [&](QWidget* pass) {
        kvtest::TypeInto(pass, "EditOldPass", "Old1");
        kvtest::TypeInto(pass, "EditNewPass1", "New1");
        kvtest::TypeInto(pass, "EditNewPass2", "New1");
        kvtest::ClickButton(pass, "ButtonOk"); // too short for an administrator
        EXPECT_TRUE(pass->isVisible());
        kvtest::TypeInto(pass, "EditNewPass1", "NewPass1");
        kvtest::TypeInto(pass, "EditNewPass2", "NewPass1");
        kvtest::ClickButton(pass, "ButtonOk");
        closed = !pass->isVisible();
    });
    EXPECT_TRUE(closed);
    ASSERT_EQ(operatorAnswers.messages.size(), 2);
    EXPECT_EQ(operatorAnswers.messages[0].text, "超级用户的密码至少需要8个字符，请重新输入！");
    // The success text ends in spaces, and the comparison includes them.
    EXPECT_EQ(operatorAnswers.messages[1].text, "用户密码修改成功！     ");
    EXPECT_EQ(operatorAnswers.messages[1].icon, MsgIcon::Information);
    EXPECT_TRUE(IsPasswordHash(row("chief")->pass));
    TUserInfo info{};
    EXPECT_FALSE(signIn("chief", "Old1", info));
    EXPECT_TRUE(signIn("chief", "NewPass1", info));
}

// Who is signed in at the console decides whether the old password is asked for: only an
// administrator (as the table holds the rights now) setting another operator's password
// is not asked.
TEST_F(AccountsTest, AnAdministratorSetsAnotherOperatorsPasswordWithoutTheOldOne)
{
    // ModifyUserInfoAs is resolved by name from the loaded library and also takes the console's
    // sign-in record.
    const auto modifyAs =
        reinterpret_cast<TModifyUserInfoAs>(library.resolve(ModifyUserInfoAsExport));
    ASSERT_TRUE(modifyAs);
    struct Case {
        const char* signedIn; // empty: nobody
        char rights;          // what the record claims
        int row;              // 0 chief, 1 clerk
        bool oldAsked;
    };
    // The old-password field is hidden only when a signed-in operator, whose rights the table
    // gives as administrator, edits another operator's row. A record claiming '1' for clerk is
    // still asked. An empty name is always asked.
    const Case cases[] = {
        {"chief", '1', 1, false}, // an administrator for another operator
        {"chief", '1', 0, true},  // an administrator's own password
        {"clerk", '0', 0, true},  // an ordinary operator
        {"clerk", '1', 0, true},  // a record claiming rights the table does not give
        {"", '1', 1, true},       // nobody signed in
    };
    for (const Case& c : cases) {
        const QString who = QString("%1 row %2").arg(c.signedIn).arg(c.row);
        operatorAnswers.messages.clear();
        // Each case starts from a new data folder under a new temporary program dir, so a password
        // changed in one case cannot carry into the next.
        QTemporaryDir fresh;
        SetProgramDir(fresh.path());
        SetupDataFolder(DataDir());
        addRow("chief", HashPassword("Chief1"), "administrators");
        addRow("clerk", HashPassword("Clerk1"), "guest");
        const QString user = c.row == 0 ? "chief" : "clerk";
        const QString before = row(user)->pass;
        TUserInfo info{};
        qstrncpy(info.UserName, c.signedIn, sizeof info.UserName);
        info.Rights[0] = c.rights;
        // SignedIn is -1 when a name is given and 0 for the empty one; the setup test sees -1
        // after a real sign-in.
        info.SignedIn = *c.signedIn ? -1 : 0;

        bool oldShown = true;
        bool closed = false;
        kvtest::OnDialog("ModifyUserForm", [&](QWidget* list) {
            kvtest::OnDialog("ModifyPassForm", [&](QWidget* pass) {
                oldShown = pass->findChild<QLineEdit*>("EditOldPass")->isVisible();
                // The old password is never typed. Where it is asked, Ok must fail and leave the
                // dialog open, so closed shows whether the change needed no old password.
                kvtest::TypeInto(pass, "EditNewPass1", "Fresh1");
                kvtest::TypeInto(pass, "EditNewPass2", "Fresh1");
                kvtest::ClickButton(pass, "ButtonOk");
                closed = !pass->isVisible();
                if (!closed)
                    kvtest::ClickButton(pass, "ButtonExit");
            });
            selectRow(list, c.row);
            kvtest::ClickButton(list, "ButtonModifyPass");
            kvtest::ClickButton(list, "ButtonExit");
        });
        EXPECT_FALSE(modifyAs(nullptr, "", &info)) << qPrintable(who);
        EXPECT_EQ(oldShown, c.oldAsked) << qPrintable(who);
        EXPECT_EQ(closed, !c.oldAsked) << qPrintable(who);
        // Asked cases check no message text, only that the stored value did not change.
        if (c.oldAsked) {
            // Without the old password nothing happens.
            EXPECT_EQ(row(user)->pass, before) << qPrintable(who);
            continue;
        }
        ASSERT_EQ(operatorAnswers.messages.size(), 1);
        EXPECT_EQ(operatorAnswers.messages[0].text, "用户密码修改成功！     ");
        // The same hashing as every other change: the new password signs in.
        EXPECT_TRUE(IsPasswordHash(row(user)->pass));
        TUserInfo signedIn{};
        EXPECT_TRUE(signIn(user, "Fresh1", signedIn)) << qPrintable(who);
        // The only case that succeeds edits clerk, so "Clerk1" is the replaced password and must
        // no longer sign in.
        EXPECT_FALSE(signIn(user, "Clerk1", signedIn)) << qPrintable(who);
    }
}

// A user name travels to the console in the sign-in record's 16 bytes of GB18030: eight
// Chinese characters are taken, a ninth is refused before anything is stored.
TEST_F(AccountsTest, AUserNameTakesSixteenBytesOfGB18030)
{
    // The limit counts encoded bytes, not characters. These Chinese characters take two bytes each
    // in GB18030 and ASCII letters take one. So 8 Chinese characters make 16 bytes, 7 Chinese plus
    // "ab" make 16, and 8 plus "a" make 17.
    struct Case {
        QString user;
        bool added;
    };
    const Case cases[] = {
        {"一二三四五六七八", true},    // 16 bytes
        {"一二三四五六七ab", true},    // 16 bytes
        {"一二三四五六七八九", false}, // 18 bytes, 9 characters
        {"一二三四五六七八a", false},  // 17 bytes
        {"abcdefghijklmnop", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.user));
        operatorAnswers.messages.clear();
        const int before = rowCount();
        QString left;
        inAddDialog(modifyUserInfo, [&](QWidget* add) {
            kvtest::TypeInto(add, "EditUser", c.user);
            kvtest::TypeInto(add, "EditPass1", "Pw1");
            kvtest::TypeInto(add, "EditPass2", "Pw1");
            kvtest::ClickButton(add, "ButtonOk");
            left = add->findChild<QLineEdit*>("EditUser")->text();
        });
        ASSERT_EQ(operatorAnswers.messages.size(), 1);
        if (!c.added) {
            EXPECT_EQ(operatorAnswers.messages[0].text,
                      "用户名最长16个字节（8个汉字），请重新输入！");
            EXPECT_EQ(operatorAnswers.messages[0].icon, MsgIcon::Warning);
            // A refused name stays in the edit, and nothing is stored.
            EXPECT_EQ(left, c.user) << "what was typed stays for another try";
            EXPECT_EQ(rowCount(), before);
            continue;
        }
        EXPECT_EQ(operatorAnswers.messages[0].text, "添加用户成功！");
        ASSERT_TRUE(row(c.user));
        EXPECT_EQ(row(c.user)->name, c.user);
        TUserInfo info{};
        ASSERT_TRUE(signIn(c.user, "Pw1", info));
        QStringEncoder gb("GB18030");
        // Reading 17 bytes covers the 16-byte name and the zero after it, so a full-length name
        // still arrives terminated.
        EXPECT_EQ(QByteArray(info.UserName, 17), QByteArray(gb.encode(c.user)) + '\0');
    }
}

// Every write the table refuses is told to the operator with its cause, which the log
// keeps too, and leaves the table as it was.
TEST_F(AccountsTest, ARefusedWriteIsShownWithItsCause)
{
    // Each case installs an SQLite trigger that aborts one kind of write with a fixed text. The
    // last message must start with that action's failure prefix, carry the trigger's text and be a
    // warning. The log must hold the text as well.
    struct Case {
        const char* when; // of the trigger that refuses
        std::function<void(TModifyUserInfo)> steps;
        QString message;
    };
    const Case cases[] = {
        {"BEFORE INSERT",
         [](TModifyUserInfo modify) {
             inAddDialog(modify, [](QWidget* add) {
                 kvtest::TypeInto(add, "EditUser", "值班员");
                 kvtest::TypeInto(add, "EditPass1", "Pw1");
                 kvtest::TypeInto(add, "EditPass2", "Pw1");
                 kvtest::ClickButton(add, "ButtonOk");
             });
         },
         "添加用户失败，数据没有保存：\n"},
        {"BEFORE UPDATE",
         [](TModifyUserInfo modify) {
             inPassDialog(modify, [](QWidget* pass) {
                 kvtest::TypeInto(pass, "EditOldPass", "Clerk1");
                 kvtest::TypeInto(pass, "EditNewPass1", "Fresh1");
                 kvtest::TypeInto(pass, "EditNewPass2", "Fresh1");
                 kvtest::ClickButton(pass, "ButtonOk");
                 EXPECT_TRUE(pass->isVisible());
             });
         },
         "密码修改失败，数据没有保存：\n"},
        {"BEFORE DELETE",
         [](TModifyUserInfo modify) {
             kvtest::OnDialog("ModifyUserForm", [](QWidget* list) {
                 selectRow(list, 0);
                 kvtest::ClickButton(list, "ButtonDelete"); // Yes
                 kvtest::ClickButton(list, "ButtonExit");
             });
             // The delete case drives the list directly, because neither helper presses Delete.
             EXPECT_FALSE(modify(nullptr, ""));
         },
         "删除用户失败，数据没有改变：\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        QTemporaryDir fresh;
        SetProgramDir(fresh.path());
        SetupDataFolder(DataDir());
        addRow("clerk", HashPassword("Clerk1"), "guest");
        const QString before = row("clerk")->pass;
        {
            const TDatabase db = TDatabase::open(DataDir(), OperatorDatabase);
            QSqlQuery q(db.connection());
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse %1 ON Operator "
                                              "BEGIN SELECT RAISE(ABORT, 'refused by a rule'); END")
                                   .arg(c.when)));
        }
        operatorAnswers.messages.clear();
        // Created just before the steps, so lines() looks at what is logged while this case runs.
        const kvtest::LogRecorder log;
        c.steps(modifyUserInfo);
        ASSERT_FALSE(operatorAnswers.messages.isEmpty());
        const kvtest::RecordedMessage& told = operatorAnswers.messages.last();
        EXPECT_TRUE(told.text.startsWith(c.message)) << qPrintable(told.text);
        EXPECT_TRUE(told.text.contains("refused by a rule")) << qPrintable(told.text);
        EXPECT_EQ(told.icon, MsgIcon::Warning);
        EXPECT_FALSE(log.lines("refused by a rule").isEmpty());
        // One row with its hash unchanged shows that each refused insert, update or delete left
        // the table as it was.
        EXPECT_EQ(rowCount(), 1);
        EXPECT_EQ(row("clerk")->pass, before);
    }
}

} // namespace
