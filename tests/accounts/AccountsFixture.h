#pragma once
// A program folder of the test's own with an empty operator table, and the accounts
// library loaded from the build's program folder as the console loads it.
#include "DataFolderSetup.h"
#include "DialogDriver.h"
#include "Folders.h"
#include "OperatorAccounts.h"
#include "Table.h"
#include "TestSupport.h"
#include "UserInfo.h"

#include <QLibrary>
#include <QTemporaryDir>
#include <QWidget>
#include <cstring>
#include <gtest/gtest.h>

struct TOperatorRow {
    QString pass;
    QString name;
    QString popedom;
};

class AccountsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.isValid());
        SetProgramDir(program.path());
        SetupDataFolder(DataDir());
        library.setFileName(QStringLiteral(KV_BIN_DIR "/") + AccountsLibraryName);
        ASSERT_TRUE(library.load()) << qPrintable(library.errorString());
        loginDataBase = reinterpret_cast<TLoginDataBase>(library.resolve(LoginDataBaseExport));
        modifyUserInfo = reinterpret_cast<TModifyUserInfo>(library.resolve(ModifyUserInfoExport));
        ASSERT_TRUE(loginDataBase && modifyUserInfo);
    }
    void TearDown() override
    {
        library.unload();
        SetProgramDir({});
    }

    // A row as an older installation or the setup program left it.
    void addRow(const QString& user, const QString& storedPass, const QString& popedom)
    {
        TTable table;
        table.open(DataDir(), OperatorTable);
        table.append();
        table.fieldByName("User").setAsString(user);
        table.fieldByName("Pass").setAsString(storedPass);
        table.fieldByName("Name").setAsString(user);
        table.fieldByName("Popedom").setAsString(popedom);
        table.post();
    }
    std::optional<TOperatorRow> row(const QString& user)
    {
        TTable table;
        table.open(DataDir(), OperatorTable);
        if (!table.findKey({user}))
            return std::nullopt;
        return TOperatorRow{table.fieldByName("Pass").asString(),
                            table.fieldByName("Name").asString(),
                            table.fieldByName("Popedom").asString()};
    }
    int rowCount()
    {
        TTable table;
        table.open(DataDir(), OperatorTable);
        return table.recordCount();
    }

    // Types name and password into the login dialog and presses "确定"; a dialog still
    // open afterwards (a refusal) is cancelled.
    bool signIn(const QString& user, const QString& password, TUserInfo& info)
    {
        kvtest::OnDialog("LoginForm", [=](QWidget* dialog) {
            kvtest::TypeInto(dialog, "EditUser", user);
            kvtest::TypeInto(dialog, "EditPass", password);
            kvtest::ClickButton(dialog, "ButtonOk");
            if (dialog->isVisible())
                kvtest::ClickButton(dialog, "ButtonExit");
        });
        return loginDataBase(nullptr, "用户登录", "", &info);
    }

    QTemporaryDir program;
    QLibrary library;
    TLoginDataBase loginDataBase = nullptr;
    TModifyUserInfo modifyUserInfo = nullptr;
    kvtest::MessageRecorder operatorAnswers;
};
