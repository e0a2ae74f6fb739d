// Sign-in, the screen lock and the rights shown, through the accounts library in the
// program folder.
#include "SignIn.h"
#include "ConsoleCore.h"
#include "ConsoleFixture.h"
#include "DataFolderSetup.h"
#include "DialogDriver.h"
#include "LocalMessaging.h"
#include "MainUnit.h"
#include "OperatorAccounts.h"
#include "SystemIntegration.h"
#include "Table.h"

#include <QAction>
#include <QFile>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace
{

class SignInTest : public ConsoleFixture
{
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        // A desktop with a tray, unless a test says otherwise.
        TSignIn::TrayAvailable = [] { return true; };
        // The login timer of the first display opens no dialog behind a test's back.
        ParamInfo.LoginFlag = false;
        SetupDataFolder(DataDir());
        TTable table;
        table.open(DataDir(), OperatorTable);
        AddOperator(table, "chief", "Chief1", true);
        AddOperator(table, "clerk", "Clerk1", false);
    }
    void TearDown() override
    {
        TSignIn::TrayAvailable = nullptr;
        ConsoleFixture::TearDown();
    }
    void installLibrary()
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_BIN_DIR "/") + AccountsLibraryName,
                                ProgramDir() + AccountsLibraryName));
    }
    // Answers the next login dialog with the name and password, or cancels it.
    void answerLogin(const QString& user, const QString& password)
    {
        kvtest::OnDialog("LoginForm", [=](QWidget* dialog) {
            if (!user.isEmpty()) {
                kvtest::TypeInto(dialog, "EditUser", user);
                kvtest::TypeInto(dialog, "EditPass", password);
                kvtest::ClickButton(dialog, "ButtonOk");
            }
            if (dialog->isVisible())
                kvtest::ClickButton(dialog, "ButtonExit");
        });
    }
    static bool shownAndEnabled(const QAction* a) { return a->isVisible() && a->isEnabled(); }
    static void expectLocked(TCardMainForm& form)
    {
        EXPECT_TRUE(form.ID_SET_Lock->isChecked());
        EXPECT_TRUE(form.SpeedButtonLock->isChecked());
        EXPECT_FALSE(form.SpeedButtonUnLock->isChecked());
        EXPECT_FALSE(form.spSkinPageControl1->isEnabled());
        EXPECT_FALSE(form.ID_SET_DESIGN->isEnabled());
        EXPECT_FALSE(form.ID_ACT_CLOSE->isEnabled());
        EXPECT_FALSE(form.ID_ACT_USER->isEnabled());
        // Hidden items count as disabled, whatever they were given.
        EXPECT_EQ(form.ID_ACT_LOGIN->isEnabled(), form.ID_ACT_LOGIN->isVisible());
    }
    // The visibility of the items that only administrators see.
    static QList<bool> administratorItems(TCardMainForm& form)
    {
        QList<bool> shown;
        for (QAction* a :
             {form.ID_ACT_PLAY, form.ID_ACT_STOP, form.ID_ACT_USER, form.ID_SET_DESIGN,
              form.ID_SET_OPTIONS, form.ID_SET_SKINS, form.ID_SET_MINTRAY, form.ID_ACT_LINE01,
              form.ID_ACT_LINE02, form.ID_SET_LINE01, form.ID_SET_LINE02})
            shown << a->isVisible();
        return shown;
    }
    static TSignIn& signIn(TCardMainForm& form) { return *form.findChild<TSignIn*>(); }
};

TEST_F(SignInTest, TheConsoleStartsLockedWithNobodySignedIn)
{
    TCardMainForm form;
    EXPECT_TRUE(form.ID_SET_Lock->isChecked());
    form.show();
    expectLocked(form);
    EXPECT_TRUE(form.ID_ACT_LOGIN->isVisible());
    EXPECT_FALSE(form.ID_ACT_USER->isVisible());
    EXPECT_FALSE(form.ID_SET_Lock->isVisible());
    EXPECT_FALSE(form.SpeedButtonLock->isEnabled());
    EXPECT_FALSE(form.SpeedButtonUnLock->isEnabled());
    EXPECT_TRUE(form.TimerLogin->isActive());
    EXPECT_TRUE(form.Core().ClockTimer()->isActive()) << "the schedule runs while locked";

    EXPECT_FALSE(form.close());
    ASSERT_EQ(operatorAnswers.messages.size(), 1);
    EXPECT_EQ(operatorAnswers.messages[0].text, "程序已经锁定,请解锁后才能退出！");
}

TEST_F(SignInTest, WithoutTheLibraryTheConsoleIsNeverUnlocked)
{
    TCardMainForm form;
    form.show();
    form.ID_ACT_LOGIN->trigger();
    expectLocked(form);
    form.ID_SET_Lock->trigger();
    expectLocked(form);
    form.ID_ACT_USER->trigger();
    EXPECT_EQ(CurrentUser.SignedIn, 0);
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
}

TEST_F(SignInTest, AnAdministratorSeesEverything)
{
    installLibrary();
    TCardMainForm form;
    form.show();
    answerLogin("chief", "Chief1");
    form.ID_ACT_LOGIN->trigger();
    EXPECT_FALSE(form.ID_SET_Lock->isChecked());
    EXPECT_TRUE(form.SpeedButtonUnLock->isChecked());
    EXPECT_TRUE(form.SpeedButtonLock->isEnabled());
    EXPECT_TRUE(form.SpeedButtonUnLock->isEnabled());
    EXPECT_TRUE(form.spSkinPageControl1->isEnabled());
    EXPECT_FALSE(form.ID_ACT_LOGIN->isVisible());
    EXPECT_TRUE(shownAndEnabled(form.ID_SET_Lock));
    EXPECT_TRUE(shownAndEnabled(form.ID_ACT_CLOSE));
    EXPECT_EQ(administratorItems(form), QList<bool>(11, true));
    EXPECT_TRUE(form.ID_ACT_USER->isEnabled());
    for (QToolButton* b :
         {form.spSkinSpeedButtonExit, form.spSkinSpeedButtonDesign, form.spSkinSpeedButtonParams,
          form.MenuSpeedButtonRun, form.MenuSpeedButtonStop})
        EXPECT_TRUE(b->isEnabled()) << qPrintable(b->objectName());
    EXPECT_EQ(QByteArray(CurrentUser.UserName), "chief");
    EXPECT_EQ(QByteArray(CurrentUser.Password, 17), QByteArray(17, '\0'));
}

TEST_F(SignInTest, EverySignInAttemptStartsTheFolderWatcherWhenWanted)
{
    installLibrary();
    kvtest::makeEmptyFile(ProgramDir(), FolderWatcherProgram);
    int starts = 0;
    const TProgramStarter real = FolderWatcherStarter();
    const auto restore = qScopeGuard([&] { FolderWatcherStarter() = real; });
    FolderWatcherStarter() = [&](const QString&, const QStringList&, const QString&) {
        ++starts;
        return true;
    };
    TCardMainForm form;
    form.show();
    answerLogin("", ""); // cancelled, and not wanted
    form.ID_ACT_LOGIN->trigger();
    EXPECT_EQ(starts, 0);

    ParamInfo.DirWatchAutoRun = true;
    answerLogin("chief", "wrong"); // refused
    form.ID_ACT_LOGIN->trigger();
    EXPECT_EQ(starts, 1);
    answerLogin("chief", "Chief1");
    form.ID_ACT_LOGIN->trigger();
    EXPECT_EQ(starts, 2);
    EXPECT_FALSE(form.ID_SET_Lock->isChecked());
}

TEST_F(SignInTest, AnOrdinaryOperatorSeesNoAdministration)
{
    installLibrary();
    TCardMainForm form;
    form.show();
    answerLogin("clerk", "Clerk1");
    form.ID_ACT_LOGIN->trigger();
    EXPECT_FALSE(form.ID_SET_Lock->isChecked());
    EXPECT_EQ(administratorItems(form), QList<bool>(11, false));
    EXPECT_TRUE(shownAndEnabled(form.ID_SET_Lock));
    EXPECT_TRUE(shownAndEnabled(form.ID_ACT_CLOSE));
    EXPECT_TRUE(form.spSkinPageControl1->isEnabled());
    for (QToolButton* b : {form.spSkinSpeedButtonDesign, form.spSkinSpeedButtonParams,
                           form.MenuSpeedButtonRun, form.MenuSpeedButtonStop})
        EXPECT_FALSE(b->isEnabled()) << qPrintable(b->objectName());
    EXPECT_TRUE(form.spSkinSpeedButtonExit->isEnabled()) << "系统最小化";
    form.spSkinSpeedButtonExit->click();
    EXPECT_TRUE(form.isHidden()) << "the ordinary operator hides the window to the tray";
    EXPECT_TRUE(form.spTrayIcon1->isVisible());
}

TEST_F(SignInTest, LockingAndUnlocking)
{
    installLibrary();
    TCardMainForm form;
    form.show();
    answerLogin("chief", "Chief1");
    form.ID_ACT_LOGIN->trigger();
    ASSERT_FALSE(form.ID_SET_Lock->isChecked()) << "signed in";

    // Locking asks for nothing.
    form.SpeedButtonLock->click();
    expectLocked(form);
    EXPECT_TRUE(form.SpeedButtonUnLock->isEnabled());
    EXPECT_EQ(administratorItems(form), QList<bool>(11, true));
    EXPECT_TRUE(form.Core().ClockTimer()->isActive()) << "the schedule runs while locked";
    EXPECT_FALSE(form.close());

    // A cancelled unlock stays locked with the lock button down.
    answerLogin({}, {});
    form.SpeedButtonUnLock->click();
    expectLocked(form);

    // Any operator may unlock; the rights are then the unlocking operator's.
    answerLogin("clerk", "Clerk1");
    form.ID_SET_Lock->trigger();
    EXPECT_FALSE(form.ID_SET_Lock->isChecked());
    EXPECT_TRUE(form.SpeedButtonUnLock->isChecked());
    EXPECT_EQ(administratorItems(form), QList<bool>(11, false));
    EXPECT_EQ(QByteArray(CurrentUser.UserName), "clerk");

    operatorAnswers.answers = {MsgAnswer::Yes};
    EXPECT_TRUE(form.close());
}

TEST_F(SignInTest, AFailedLoginAfterASuccessfulOneLocksButKeepsTheLastRights)
{
    installLibrary();
    TCardMainForm form;
    form.show();
    answerLogin("clerk", "Clerk1");
    form.ID_ACT_LOGIN->trigger();
    answerLogin("chief", "wrong");
    form.ID_ACT_LOGIN->trigger();
    EXPECT_TRUE(form.ID_SET_Lock->isChecked());
    EXPECT_FALSE(form.spSkinPageControl1->isEnabled());
    EXPECT_FALSE(form.SpeedButtonLock->isEnabled());
    EXPECT_FALSE(form.SpeedButtonUnLock->isEnabled());
    EXPECT_EQ(administratorItems(form), QList<bool>(11, false));
    EXPECT_FALSE(form.ID_ACT_LOGIN->isVisible());
    EXPECT_EQ(QByteArray(CurrentUser.UserName), "clerk");
}

TEST_F(SignInTest, TheLoginTimerHidesSignsInOrWaits)
{
    installLibrary();
    struct Case {
        bool minimize, kavesh, login;
        bool hidden, dialog;
    };
    const Case cases[] = {
        {true, false, true, true, false},  // to the tray, no dialog even with LoginFlag
        {true, true, true, false, true},   // key blocking: no tray, follows LoginFlag
        {false, false, true, false, true}, // the login dialog
        {false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimize << c.kavesh << c.login);
        ParamInfo.MinimizeFlag = c.minimize;
        ParamInfo.KaveshFlag = c.kavesh;
        ParamInfo.LoginFlag = c.login;
        TCardMainForm form;
        form.show();
        bool dialogShown = false;
        if (c.dialog)
            kvtest::OnDialog("LoginForm", [&](QWidget* dialog) {
                dialogShown = true;
                kvtest::ClickButton(dialog, "ButtonExit");
            });
        signIn(form).TimerLoginTimer();
        EXPECT_FALSE(form.TimerLogin->isActive());
        EXPECT_EQ(form.isHidden(), c.hidden);
        EXPECT_EQ(form.spTrayIcon1->isVisible(), c.hidden);
        EXPECT_EQ(dialogShown, c.dialog);
        expectLocked(form);
        if (c.hidden) {
            signIn(form).spTrayIcon1DblClick();
            EXPECT_TRUE(form.isVisible());
            EXPECT_FALSE(form.spTrayIcon1->isVisible());
        }
    }
}

// Hidden to the tray, the window comes back on a single activation (StatusNotifier
// trays send nothing else) as on a double click. With no tray, hiding minimises, so the
// taskbar still gives the window back.
TEST_F(SignInTest, HidingAndRestoringWithATrayAndWithout)
{
    struct Case {
        bool tray;
        QSystemTrayIcon::ActivationReason reason;
    };
    const Case cases[] = {
        {true, QSystemTrayIcon::Trigger},
        {true, QSystemTrayIcon::DoubleClick},
        {false, QSystemTrayIcon::Trigger},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tray " << c.tray << ", reason " << c.reason);
        TSignIn::TrayAvailable = c.tray ? +[] { return true; } : +[] { return false; };
        TCardMainForm form;
        form.show();
        form.ID_SET_MINTRAY->trigger();
        if (c.tray) {
            EXPECT_TRUE(form.isHidden());
            EXPECT_TRUE(form.spTrayIcon1->isVisible());
            emit form.spTrayIcon1->activated(c.reason);
        } else {
            EXPECT_TRUE(form.isVisible()) << "no tray: never hidden";
            EXPECT_TRUE(form.isMinimized());
            EXPECT_FALSE(form.spTrayIcon1->isVisible());
            signIn(form).spTrayIcon1DblClick();
        }
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.isMinimized());
        EXPECT_FALSE(form.spTrayIcon1->isVisible());
    }

    // The start in the tray (MinimizeFlag) follows the same rule.
    ParamInfo.MinimizeFlag = true;
    TSignIn::TrayAvailable = [] { return false; };
    TCardMainForm form;
    form.show();
    signIn(form).TimerLoginTimer();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isMinimized());
}

// A second start of the console asks the running one, over its socket, to show its
// window: it comes back from the tray.
TEST_F(SignInTest, ASecondStartsRequestShowsTheWindow)
{
    QTemporaryDir runtime;
    const QString name = runtime.path() + "/console";
    TLocalMessageServer server;
    ASSERT_TRUE(server.listen(name));
    TCardMainForm form;
    form.SetMessageServer(&server);
    form.show();
    form.ID_SET_MINTRAY->trigger();
    ASSERT_TRUE(form.isHidden());

    ASSERT_TRUE(LocalMessaging::sendFrame(LocalMessaging::showWindowFrame(), name));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isVisible(); }, 5000));
    EXPECT_FALSE(form.spTrayIcon1->isVisible());
}

} // namespace
