// The accounts library's dialogs in every shipped skin, as the console hands the skin
// file to them: the sign-in, the list of operators, adding one and setting a password.
// No caption is cut short and each fits the screen; with KV_SCREENSHOT_DIR set, each is
// saved there as a picture to be looked at.
#include "AccountsFixture.h"
#include "LookCheck.h"

#include <QApplication>
#include <QFileInfo>

namespace
{
void look(QWidget* dialog, const QString& skin, const char* name)
{
    SCOPED_TRACE(qPrintable(skin + " " + name));
    QApplication::processEvents();
    EXPECT_TRUE(kvtest::clipped(dialog).isEmpty())
        << qPrintable(kvtest::clipped(dialog).join(", "));
    EXPECT_LE(dialog->width(), 800);
    EXPECT_LE(dialog->height(), 600);
    kvtest::saveShot(dialog, skin + "-" + name);
}
} // namespace

TEST_F(AccountsTest, EveryDialogFitsInEverySkin)
{
    addRow("boss", HashPassword("Secret12"), "administrators");
    const QStringList skins = kvtest::shippedSkins();
    ASSERT_EQ(skins.size(), 3);
    for (const QString& skinFile : skins) {
        const QString skin = QFileInfo(skinFile).completeBaseName();
        TUserInfo info{};
        kvtest::OnDialog("LoginForm", [&](QWidget* dialog) {
            look(dialog, skin, "login");
            kvtest::ClickButton(dialog, "ButtonExit");
        });
        EXPECT_FALSE(loginDataBase(nullptr, "用户登录", skinFile.toLocal8Bit().constData(), &info));
        kvtest::OnDialog("ModifyUserForm", [&](QWidget* list) {
            look(list, skin, "operators");
            kvtest::OnDialog("AddUserForm", [&](QWidget* add) {
                look(add, skin, "add-operator");
                kvtest::ClickButton(add, "ButtonExit");
            });
            kvtest::ClickButton(list, "ButtonAdd");
            kvtest::OnDialog("ModifyPassForm", [&](QWidget* pass) {
                look(pass, skin, "password");
                kvtest::ClickButton(pass, "ButtonExit");
            });
            kvtest::ClickButton(list, "ButtonModifyPass");
            kvtest::ClickButton(list, "ButtonExit");
        });
        modifyUserInfo(nullptr, skinFile.toLocal8Bit().constData());
    }
}
