// The login dialog through the library's export LoginDataBase.
#include "AccountsFixture.h"
#include "OtherSchemaVersion.h"

#include <sodium.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace
{

// Fills every byte with 0x5A, so a test can see each byte the login writes and each byte it
// leaves.
TUserInfo filledRecord()
{
    TUserInfo info;
    std::memset(static_cast<void*>(&info), 0x5A, sizeof info);
    return info;
}

TEST_F(AccountsTest, CancelOrClosingReturnsFalseAndLeavesTheRecord)
{
    addRow("boss", HashPassword("Secret1"), "administrators");
    // The dialog is dismissed once by its exit button and once by closing the window; both must
    // return false.
    for (const char* way : {"ButtonExit", "close"}) {
        SCOPED_TRACE(way);
        TUserInfo info = filledRecord();
        kvtest::OnDialog("LoginForm", [=](QWidget* dialog) {
            kvtest::TypeInto(dialog, "EditUser", "boss");
            kvtest::TypeInto(dialog, "EditPass", "Secret1");
            if (QString(way) == "close")
                dialog->close();
            else
                kvtest::ClickButton(dialog, way);
        });
        EXPECT_FALSE(loginDataBase(nullptr, "用户登录", "", &info));
        const TUserInfo untouched = filledRecord();
        // The record must match the filled pattern byte for byte, so a refused login writes
        // nothing into it.
        EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
    }
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
}

TEST_F(AccountsTest, APasswordIsComparedExactlyAndRefusalsSayWhy)
{
    addRow("boss", HashPassword("Secret1"), "administrators");
    addRow("old", "Clear9", "guest"); // kept as typed by an older installation
    struct Case {
        const char* user;
        const char* password;
        bool signedIn;
        const char* message;
    };
    // The cases cover a password that differs only in letter case, a shorter password, an old row
    // kept as typed compared with other case, an unknown user, and a user name in other case,
    // which also counts as unknown.
    const Case cases[] = {
        {"boss", "Secret1", true, nullptr},
        {"boss", "secret1", false, "密码错误，请重新输入！"},
        {"boss", "Secret", false, "密码错误，请重新输入！"},
        {"old", "clear9", false, "密码错误，请重新输入！"},
        {"nobody", "Secret1", false, "用户名不存在，请重新输入！"},
        {"BOSS", "Secret1", false, "用户名不存在，请重新输入！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        operatorAnswers.messages.clear();
        TUserInfo info{};
        EXPECT_EQ(signIn(c.user, c.password, info), c.signedIn);
        // SignedIn is -1 after a sign-in and 0 after a refusal.
        EXPECT_EQ(info.SignedIn, c.signedIn ? -1 : 0);
        if (c.message) {
            // Each refusal shows exactly one warning, titled with the caption passed to
            // LoginDataBase.
            ASSERT_EQ(operatorAnswers.messages.size(), 1);
            EXPECT_EQ(operatorAnswers.messages[0].text, c.message);
            EXPECT_EQ(operatorAnswers.messages[0].title, "用户登录");
            EXPECT_EQ(operatorAnswers.messages[0].icon, MsgIcon::Warning);
        } else {
            EXPECT_TRUE(operatorAnswers.messages.isEmpty());
        }
    }
}

TEST_F(AccountsTest, RightsFollowPopedomWithoutRegardToCase)
{
    // Only "administrators" in any letter case grants '1'; a shorter "administrator", an empty
    // text and "guest" give '0'.
    const std::pair<const char*, char> cases[] = {
        {"administrators", '1'},
        {"ADMINISTRATORS", '1'},
        {"Administrators", '1'},
        {"guest", '0'},
        {"", '0'},
        {"administrator", '0'},
    };
    int n = 0;
    for (const auto& [popedom, right] : cases) {
        SCOPED_TRACE(popedom);
        const QString user = QString("user%1").arg(++n);
        addRow(user, HashPassword("pw"), popedom);
        TUserInfo info{};
        ASSERT_TRUE(signIn(user, "pw", info));
        EXPECT_EQ(info.Rights[0], right);
        // info starts zeroed, so the other nine rights bytes must still be zero, which fits the
        // later test where they keep 0x5A.
        EXPECT_EQ(std::memcmp(info.Rights + 1, "\0\0\0\0\0\0\0\0\0", 9), 0);
    }
}

TEST_F(AccountsTest, ASuccessfulLoginFillsTheRecordButNeverThePassword)
{
    const QString longName = "abcdefghijklmnop"; // 16 characters
    addRow(longName, HashPassword("Secret1"), "guest");
    TUserInfo info = filledRecord();
    ASSERT_TRUE(signIn(longName, "Secret1", info));
    // A name of 16 characters fills the record's 16 bytes and is followed by a NUL.
    EXPECT_EQ(QByteArray(info.UserName, 17), longName.toLatin1() + '\0');
    // The password field was 0x5A before and must now be all zero, so the login clears it and
    // never copies the password in.
    EXPECT_EQ(QByteArray(info.Password, 17), QByteArray(17, '\0'));
    EXPECT_EQ(info.Rights[0], '0');
    EXPECT_EQ(QByteArray(info.Rights + 1, 9), QByteArray(9, 0x5A)); // left as they were
    EXPECT_EQ(info.SignedIn, -1);

    // A Chinese name is stored in the table's encoding, two bytes a character.
    addRow("值班员", HashPassword("pw"), "guest");
    ASSERT_TRUE(signIn("值班员", "pw", info));
    // Three characters give six bytes, two for each, in the table's encoding.
    EXPECT_EQ(QByteArray(info.UserName), QByteArray("\xd6\xb5\xb0\xe0\xd4\xb1"));
}

TEST_F(AccountsTest, AnEmptyTableRefusesEveryLogin)
{
    TUserInfo info{};
    kvtest::OnDialog("LoginForm", [&](QWidget* dialog) {
        kvtest::TypeInto(dialog, "EditUser", "admin");
        kvtest::TypeInto(dialog, "EditPass", "admin");
        // The password edit has the focus when the dialog is confirmed, so the test can check that
        // a refusal sends the focus back to the user name.
        dialog->findChild<QLineEdit*>("EditPass")->setFocus();
        kvtest::ClickButton(dialog, "ButtonOk");
        // The typed texts stay and the focus goes back to the user name.
        EXPECT_EQ(dialog->findChild<QLineEdit*>("EditUser")->text(), "admin");
        EXPECT_EQ(dialog->findChild<QLineEdit*>("EditPass")->text(), "admin");
        EXPECT_EQ(dialog->focusWidget(), dialog->findChild<QLineEdit*>("EditUser"));
        kvtest::ClickButton(dialog, "ButtonExit");
    });
    // A caption other than that of the other tests, to show that the warning's title follows it.
    EXPECT_FALSE(loginDataBase(nullptr, "屏幕解锁", "", &info));
    ASSERT_EQ(operatorAnswers.messages.size(), 1);
    EXPECT_EQ(operatorAnswers.messages[0].text, "用户名不存在，请重新输入！");
    EXPECT_EQ(operatorAnswers.messages[0].title, "屏幕解锁");
}

TEST_F(AccountsTest, EmptyEditsDoNothing)
{
    addRow("boss", HashPassword("Secret1"), "administrators");
    TUserInfo info{};
    // An empty password and an empty user name each return false with no warning; signIn's exit
    // press is what ends the dialog.
    EXPECT_FALSE(signIn("boss", "", info));
    EXPECT_FALSE(signIn("", "Secret1", info));
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
}

TEST_F(AccountsTest, EnterAndArrowsMoveThroughTheDialog)
{
    addRow("boss", HashPassword("Secret1"), "administrators");
    TUserInfo info{};
    kvtest::OnDialog("LoginForm", [&](QWidget* dialog) {
        auto* user = dialog->findChild<QLineEdit*>("EditUser");
        auto* pass = dialog->findChild<QLineEdit*>("EditPass");
        EXPECT_EQ(dialog->focusWidget(), user);
        QTest::keyClicks(user, "boss");
        // Return in the user name edit moves to the password, and Up and Down move between the two
        // edits.
        QTest::keyClick(user, Qt::Key_Return);
        EXPECT_EQ(dialog->focusWidget(), pass);
        QTest::keyClick(pass, Qt::Key_Up);
        EXPECT_EQ(dialog->focusWidget(), user);
        QTest::keyClick(user, Qt::Key_Down);
        EXPECT_EQ(dialog->focusWidget(), pass);
        QTest::keyClicks(pass, "Secret1");
        QTest::keyClick(pass, Qt::Key_Return); // acts as "确定"
        if (dialog->isVisible())
            kvtest::ClickButton(dialog, "ButtonExit");
    });
    EXPECT_TRUE(loginDataBase(nullptr, "用户登录", "", &info));
}

TEST_F(AccountsTest, APasswordKeptAsTypedSignsInOnceAndIsThenStoredHashed)
{
    addRow("old", "Clear9", "administrators");
    TUserInfo info{};
    ASSERT_TRUE(signIn("old", "Clear9", info));
    const QString stored = row("old")->pass;
    // After one sign-in with the password kept as typed, the row holds a hash, and the stored text
    // must not contain the password.
    EXPECT_TRUE(IsPasswordHash(stored)) << "still kept as typed";
    EXPECT_FALSE(stored.contains("Clear9"));
    EXPECT_TRUE(signIn("old", "Clear9", info));
    // The hashed row still compares the password exactly, letter case counting.
    EXPECT_FALSE(signIn("old", "clear9", info));
}

TEST_F(AccountsTest, AHashMadeWithWeakerLimitsIsMadeAgainAtLogin)
{
    // Argon2id with libsodium's least limits (8 KiB, one pass), as an older or a
    // careless installation may have stored it.
    const QString weak = "$argon2id$v=19$m=8,t=1,p=1$4dECfaBi1PGsYqU5tNMWhA$"
                         "HyOte0elqVl1vkTTW1snZeNfu+rDV/z+0B7By8QhpzA";
    addRow("old", weak, "guest");
    EXPECT_TRUE(PasswordNeedsRehash(weak));
    TUserInfo info{};
    ASSERT_TRUE(signIn("old", "Weak1234", info));
    const QString stored = row("old")->pass;
    // A sign-in with the correct password replaces the weak hash with one that no longer needs
    // hashing again.
    EXPECT_NE(stored, weak);
    EXPECT_FALSE(PasswordNeedsRehash(stored));
    EXPECT_TRUE(signIn("old", "Weak1234", info));
    // A hash of today's limits is left as it is.
    ASSERT_TRUE(signIn("old", "Weak1234", info));
    // A further sign-in must leave a hash of today's limits unchanged.
    EXPECT_EQ(row("old")->pass, stored);
}

TEST_F(AccountsTest, AHashWithOlderCostsIsHashedAfreshAtTheNextSignIn)
{
    char older[crypto_pwhash_STRBYTES];
    // libsodium must be initialised before crypto_pwhash_str; the 6 is the length of "Older1".
    ASSERT_GE(sodium_init(), 0);
    // The hash is made with libsodium's interactive limits, which the login must treat as in need
    // of hashing again.
    ASSERT_EQ(crypto_pwhash_str(older, "Older1", 6, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0);
    addRow("older", QString::fromLatin1(older), "guest");
    TUserInfo info{};
    ASSERT_TRUE(signIn("older", "Older1", info));
    const QString stored = row("older")->pass;
    EXPECT_NE(stored, QString::fromLatin1(older));
    EXPECT_FALSE(PasswordNeedsRehash(stored));
    EXPECT_TRUE(signIn("older", "Older1", info));
    EXPECT_FALSE(signIn("older", "older1", info));
}

TEST_F(AccountsTest, AMissingTableFailsTheLoginWithAMessageAndTheProgramGoesOn)
{
    // Removing the operator database file makes the login fail to open its table.
    QFile::remove(DataDir() + OperatorDatabase);
    TUserInfo info{};
    EXPECT_FALSE(loginDataBase(nullptr, "用户登录", "", &info));
    ASSERT_EQ(operatorAnswers.messages.size(), 1);
    // This warning's title is fixed and does not follow the caption passed in.
    EXPECT_EQ(operatorAnswers.messages[0].title, "登录窗口");
    // It points to the setup program and the help, as the designer's does.
    const QString& text = operatorAnswers.messages[0].text;
    EXPECT_TRUE(text.startsWith("打开数据库错误,数据目录中的用户表不存在或无法打开!\n"))
        << qPrintable(text);
    EXPECT_TRUE(text.contains("kelmarvoxen-setup")) << qPrintable(text);
    EXPECT_TRUE(text.endsWith(SetupHelpAddress())) << qPrintable(text);
    EXPECT_EQ(info.SignedIn, 0);
}

TEST_F(AccountsTest, AnOperatorTableOfAnotherSchemaVersionFailsTheLoginSayingWhatToDo)
{
    // A row of the current schema is added first, so only the schema version can make the login
    // fail.
    addRow("admin", "Secret7", "admin");
    for (const bool older : {true, false}) {
        SCOPED_TRACE(older ? "older" : "newer");
        operatorAnswers.messages.clear();
        // Each pass marks the operator database as an older or a newer schema version.
        const kvtest::OtherSchemaVersion other(DataDir(), OperatorDatabase, older);
        TUserInfo info{};
        EXPECT_FALSE(loginDataBase(nullptr, "用户登录", "", &info));
        ASSERT_EQ(operatorAnswers.messages.size(), 1);
        const QString& text = operatorAnswers.messages[0].text;
        EXPECT_TRUE(text.contains(other.refusal())) << qPrintable(text);
        EXPECT_EQ(info.SignedIn, 0);
        // What OtherSchemaVersion stored must still match what it expects after the refused login.
        EXPECT_EQ(other.stored(), other.expectedStored());
    }
}

} // namespace
