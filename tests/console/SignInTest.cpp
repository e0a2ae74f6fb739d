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
#include "ScheduleClock.h"
#include "SystemIntegration.h"
#include "Table.h"
#include "WindowControls.h"

#include <chrono>
#include <sodium.h>

#include <QAction>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace
{

// Fixture with a tray reported available, the login timer's dialog turned off, and a data folder
// holding two operators: chief, who gets the administrator items, and clerk, who does not.
class SignInTest : public ConsoleFixture
{
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        // A desktop with a tray, unless a test says otherwise.
        TSignIn::TrayAvailable = [] { return true; };
        // The login timer of the first display opens no dialog behind a test's back.
        app->Settings.Params.LoginFlag = false;
        SetupDataFolder(DataDir());
        // The operator table is opened in the fresh data folder and given one account of each
        // kind.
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
        // The accounts library is copied from the build's binary folder into the program folder;
        // tests that skip this show what happens when the library is absent.
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_BIN_DIR "/") + AccountsLibraryName,
                                ProgramDir() + AccountsLibraryName));
    }
    // Answers the next login dialog with the name and password, or cancels it.
    void answerLogin(const QString& user, const QString& password)
    {
        // An empty user name means cancel: nothing is typed and only Exit is clicked.
        kvtest::OnDialog("LoginForm", [=](QWidget* dialog) {
            if (!user.isEmpty()) {
                kvtest::TypeInto(dialog, "EditUser", user);
                kvtest::TypeInto(dialog, "EditPass", password);
                kvtest::ClickButton(dialog, "ButtonOk");
            }
            // A refused login leaves the dialog open, so Exit is clicked to end its modal loop;
            // after a successful one the dialog is already gone.
            if (dialog->isVisible())
                kvtest::ClickButton(dialog, "ButtonExit");
        });
    }
    static bool shownAndEnabled(const QAction* a) { return a->isVisible() && a->isEnabled(); }
    static void expectLocked(TCardMainForm& form)
    {
        // Checks shared by every locked state: the lock action and button are down, the page
        // control and the design, close and user items are disabled.
        EXPECT_TRUE(kvtest::action(form, "ID_SET_Lock")->isChecked());
        EXPECT_TRUE(kvtest::control<QToolButton>(form, "SpeedButtonLock")->isChecked());
        EXPECT_FALSE(kvtest::control<QToolButton>(form, "SpeedButtonUnLock")->isChecked());
        EXPECT_FALSE(kvtest::control<QTabWidget>(form, "spSkinPageControl1")->isEnabled());
        EXPECT_FALSE(kvtest::action(form, "ID_SET_DESIGN")->isEnabled());
        EXPECT_FALSE(kvtest::action(form, "ID_ACT_CLOSE")->isEnabled());
        EXPECT_FALSE(kvtest::action(form, "ID_ACT_USER")->isEnabled());
        // Hidden items count as disabled, whatever they were given.
        EXPECT_EQ(kvtest::action(form, "ID_ACT_LOGIN")->isEnabled(),
                  kvtest::action(form, "ID_ACT_LOGIN")->isVisible());
    }
    // The visibility of the items that only administrators see.
    static QList<bool> administratorItems(TCardMainForm& form)
    {
        // Eleven items in a fixed order, which is why the tests compare against a list of 11 equal
        // values.
        QList<bool> shown;
        for (QAction* a :
             {kvtest::action(form, "ID_ACT_PLAY"), kvtest::action(form, "ID_ACT_STOP"),
              kvtest::action(form, "ID_ACT_USER"), kvtest::action(form, "ID_SET_DESIGN"),
              kvtest::action(form, "ID_SET_OPTIONS"), kvtest::action(form, "ID_SET_SKINS"),
              kvtest::action(form, "ID_SET_MINTRAY"), kvtest::action(form, "ID_ACT_LINE01"),
              kvtest::action(form, "ID_ACT_LINE02"), kvtest::action(form, "ID_SET_LINE01"),
              kvtest::action(form, "ID_SET_LINE02")})
            shown << a->isVisible();
        return shown;
    }
    // The form's TSignIn child, whose slots the tests call directly instead of waiting for timers
    // or tray events.
    static TSignIn& signIn(TCardMainForm& form) { return *form.findChild<TSignIn*>(); }
};

TEST_F(SignInTest, TheConsoleStartsLockedWithNobodySignedIn)
{
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    // The lock is already checked before the window is first shown.
    EXPECT_TRUE(kvtest::action(form, "ID_SET_Lock")->isChecked());
    form.show();
    expectLocked(form);
    EXPECT_TRUE(kvtest::action(form, "ID_ACT_LOGIN")->isVisible());
    EXPECT_FALSE(kvtest::action(form, "ID_ACT_USER")->isVisible());
    EXPECT_FALSE(kvtest::action(form, "ID_SET_Lock")->isVisible());
    // Both lock buttons are disabled while nobody has signed in, so only the login item can
    // unlock.
    EXPECT_FALSE(kvtest::control<QToolButton>(form, "SpeedButtonLock")->isEnabled());
    EXPECT_FALSE(kvtest::control<QToolButton>(form, "SpeedButtonUnLock")->isEnabled());
    EXPECT_TRUE(kvtest::control<QTimer>(form, "TimerLogin")->isActive());
    // The schedule clock keeps running while locked.
    EXPECT_TRUE(form.Core().ClockTimer()->isActive()) << "the schedule runs while locked";

    // Closing is refused while locked, with exactly one message to the operator.
    EXPECT_FALSE(form.close());
    ASSERT_EQ(operatorAnswers.messages.size(), 1);
    EXPECT_EQ(operatorAnswers.messages[0].text, "程序已经锁定,请解锁后才能退出！");
}

TEST_F(SignInTest, WithoutTheLibraryTheConsoleIsNeverUnlocked)
{
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    form.show();
    // Without the library, neither login, the lock action nor the user item unlocks, and none of
    // them shows a message or marks anyone signed in.
    kvtest::action(form, "ID_ACT_LOGIN")->trigger();
    expectLocked(form);
    kvtest::action(form, "ID_SET_Lock")->trigger();
    expectLocked(form);
    kvtest::action(form, "ID_ACT_USER")->trigger();
    EXPECT_EQ(app->User.SignedIn, 0);
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
}

TEST_F(SignInTest, AnAdministratorSeesEverything)
{
    installLibrary();
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    form.show();
    answerLogin("chief", "Chief1");
    kvtest::action(form, "ID_ACT_LOGIN")->trigger();
    EXPECT_FALSE(kvtest::action(form, "ID_SET_Lock")->isChecked());
    EXPECT_TRUE(kvtest::control<QToolButton>(form, "SpeedButtonUnLock")->isChecked());
    EXPECT_TRUE(kvtest::control<QToolButton>(form, "SpeedButtonLock")->isEnabled());
    EXPECT_TRUE(kvtest::control<QToolButton>(form, "SpeedButtonUnLock")->isEnabled());
    EXPECT_TRUE(kvtest::control<QTabWidget>(form, "spSkinPageControl1")->isEnabled());
    EXPECT_FALSE(kvtest::action(form, "ID_ACT_LOGIN")->isVisible());
    EXPECT_TRUE(shownAndEnabled(kvtest::action(form, "ID_SET_Lock")));
    EXPECT_TRUE(shownAndEnabled(kvtest::action(form, "ID_ACT_CLOSE")));
    EXPECT_EQ(administratorItems(form), QList<bool>(11, true));
    EXPECT_TRUE(kvtest::action(form, "ID_ACT_USER")->isEnabled());
    for (QToolButton* b : {kvtest::control<QToolButton>(form, "spSkinSpeedButtonExit"),
                           kvtest::control<QToolButton>(form, "spSkinSpeedButtonDesign"),
                           kvtest::control<QToolButton>(form, "spSkinSpeedButtonParams"),
                           kvtest::control<QToolButton>(form, "MenuSpeedButtonRun"),
                           kvtest::control<QToolButton>(form, "MenuSpeedButtonStop")})
        EXPECT_TRUE(b->isEnabled()) << qPrintable(b->objectName());
    EXPECT_EQ(QByteArray(app->User.UserName), "chief");
    // The first 17 bytes of the kept password are all zero after a successful sign-in.
    EXPECT_EQ(QByteArray(app->User.Password, 17), QByteArray(17, '\0'));
}

TEST_F(SignInTest, EverySignInAttemptStartsTheFolderWatcherWhenWanted)
{
    installLibrary();
    // An empty file under the watcher program's name in the program folder lets the console find
    // the program.
    kvtest::makeEmptyFile(ProgramDir(), FolderWatcherProgram);
    int starts = 0;
    // The real starter is replaced by a counter; the scope guard puts it back even when an
    // assertion ends the test early.
    const TProgramStarter real = FolderWatcherStarter();
    const auto restore = qScopeGuard([&] { FolderWatcherStarter() = real; });
    FolderWatcherStarter() = [&](const QString&, const QStringList&, const QString&) {
        ++starts;
        return true;
    };
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    form.show();
    // A cancelled dialog with auto-run off starts nothing.
    answerLogin("", ""); // cancelled, and not wanted
    kvtest::action(form, "ID_ACT_LOGIN")->trigger();
    EXPECT_EQ(starts, 0);

    app->Settings.Params.DirWatchAutoRun = true;
    answerLogin("chief", "wrong"); // refused
    kvtest::action(form, "ID_ACT_LOGIN")->trigger();
    // With auto-run on, even a refused password starts the watcher, so each attempt counts once.
    EXPECT_EQ(starts, 1);
    answerLogin("chief", "Chief1");
    kvtest::action(form, "ID_ACT_LOGIN")->trigger();
    EXPECT_EQ(starts, 2);
    EXPECT_FALSE(kvtest::action(form, "ID_SET_Lock")->isChecked());
}

TEST_F(SignInTest, AnOrdinaryOperatorSeesNoAdministration)
{
    installLibrary();
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    form.show();
    answerLogin("clerk", "Clerk1");
    kvtest::action(form, "ID_ACT_LOGIN")->trigger();
    EXPECT_FALSE(kvtest::action(form, "ID_SET_Lock")->isChecked());
    EXPECT_EQ(administratorItems(form), QList<bool>(11, false));
    EXPECT_TRUE(shownAndEnabled(kvtest::action(form, "ID_SET_Lock")));
    EXPECT_TRUE(shownAndEnabled(kvtest::action(form, "ID_ACT_CLOSE")));
    EXPECT_TRUE(kvtest::control<QTabWidget>(form, "spSkinPageControl1")->isEnabled());
    for (QToolButton* b : {kvtest::control<QToolButton>(form, "spSkinSpeedButtonDesign"),
                           kvtest::control<QToolButton>(form, "spSkinSpeedButtonParams"),
                           kvtest::control<QToolButton>(form, "MenuSpeedButtonRun"),
                           kvtest::control<QToolButton>(form, "MenuSpeedButtonStop")})
        EXPECT_FALSE(b->isEnabled()) << qPrintable(b->objectName());
    // The exit button stays enabled for an ordinary operator, and for that operator clicking it
    // hides the window to the tray.
    EXPECT_TRUE(kvtest::control<QToolButton>(form, "spSkinSpeedButtonExit")->isEnabled())
        << "系统最小化";
    kvtest::control<QToolButton>(form, "spSkinSpeedButtonExit")->click();
    EXPECT_TRUE(form.isHidden()) << "the ordinary operator hides the window to the tray";
    EXPECT_TRUE(kvtest::control<QSystemTrayIcon>(form, "spTrayIcon1")->isVisible());
}

TEST_F(SignInTest, LockingAndUnlocking)
{
    installLibrary();
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    form.show();
    answerLogin("chief", "Chief1");
    kvtest::action(form, "ID_ACT_LOGIN")->trigger();
    ASSERT_FALSE(kvtest::action(form, "ID_SET_Lock")->isChecked()) << "signed in";

    // Locking asks for nothing.
    kvtest::control<QToolButton>(form, "SpeedButtonLock")->click();
    expectLocked(form);
    EXPECT_TRUE(kvtest::control<QToolButton>(form, "SpeedButtonUnLock")->isEnabled());
    // Locking keeps the administrator items visible: the rights of the last operator stay in
    // place.
    EXPECT_EQ(administratorItems(form), QList<bool>(11, true));
    EXPECT_TRUE(form.Core().ClockTimer()->isActive()) << "the schedule runs while locked";
    // Closing is refused again while locked.
    EXPECT_FALSE(form.close());

    // A cancelled unlock stays locked with the lock button down.
    answerLogin({}, {});
    kvtest::control<QToolButton>(form, "SpeedButtonUnLock")->click();
    expectLocked(form);

    // Any operator may unlock; the rights are then the unlocking operator's.
    answerLogin("clerk", "Clerk1");
    // Triggering the lock action while locked asks for a login, and a successful one unlocks with
    // the new operator's rights.
    kvtest::action(form, "ID_SET_Lock")->trigger();
    EXPECT_FALSE(kvtest::action(form, "ID_SET_Lock")->isChecked());
    EXPECT_TRUE(kvtest::control<QToolButton>(form, "SpeedButtonUnLock")->isChecked());
    EXPECT_EQ(administratorItems(form), QList<bool>(11, false));
    EXPECT_EQ(QByteArray(app->User.UserName), "clerk");

    // The queued Yes answers the question asked on closing, so the unlocked form closes.
    operatorAnswers.answers = {MsgAnswer::Yes};
    EXPECT_TRUE(form.close());
}

TEST_F(SignInTest, AFailedLoginAfterASuccessfulOneLocksButKeepsTheLastRights)
{
    installLibrary();
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    form.show();
    answerLogin("clerk", "Clerk1");
    kvtest::action(form, "ID_ACT_LOGIN")->trigger();
    answerLogin("chief", "wrong");
    kvtest::action(form, "ID_ACT_LOGIN")->trigger();
    // The refused second login locks the form, and both lock buttons are disabled.
    EXPECT_TRUE(kvtest::action(form, "ID_SET_Lock")->isChecked());
    EXPECT_FALSE(kvtest::control<QTabWidget>(form, "spSkinPageControl1")->isEnabled());
    EXPECT_FALSE(kvtest::control<QToolButton>(form, "SpeedButtonLock")->isEnabled());
    EXPECT_FALSE(kvtest::control<QToolButton>(form, "SpeedButtonUnLock")->isEnabled());
    // The rights and name shown stay those of clerk, the last successful operator.
    EXPECT_EQ(administratorItems(form), QList<bool>(11, false));
    EXPECT_FALSE(kvtest::action(form, "ID_ACT_LOGIN")->isVisible());
    EXPECT_EQ(QByteArray(app->User.UserName), "clerk");
}

TEST_F(SignInTest, TheLoginTimerHidesSignsInOrWaits)
{
    installLibrary();
    struct Case {
        // The first three fields set MinimizeFlag, KaveshFlag and LoginFlag; the last two are the
        // expected outcome, whether the window is hidden and whether a login dialog appears.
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
        app->Settings.Params.MinimizeFlag = c.minimize;
        app->Settings.Params.KaveshFlag = c.kavesh;
        app->Settings.Params.LoginFlag = c.login;
        TConsoleCore formCore(*app);
        TCardMainForm form(formCore);
        form.show();
        bool dialogShown = false;
        // The dialog hook is registered only when a dialog is expected; it counts the dialog and
        // cancels it.
        if (c.dialog)
            kvtest::OnDialog("LoginForm", [&](QWidget* dialog) {
                dialogShown = true;
                kvtest::ClickButton(dialog, "ButtonExit");
            });
        // The timer slot is called directly; the timer is found stopped afterwards, so it runs
        // only once.
        signIn(form).TimerLoginTimer();
        EXPECT_FALSE(kvtest::control<QTimer>(form, "TimerLogin")->isActive());
        EXPECT_EQ(form.isHidden(), c.hidden);
        EXPECT_EQ(kvtest::control<QSystemTrayIcon>(form, "spTrayIcon1")->isVisible(), c.hidden);
        EXPECT_EQ(dialogShown, c.dialog);
        // Whatever the case, the form is still locked after the timer, because no login succeeded.
        expectLocked(form);
        if (c.hidden) {
            // A hidden window is restored through the tray's double-click slot, which also hides
            // the tray icon.
            signIn(form).spTrayIcon1DblClick();
            EXPECT_TRUE(form.isVisible());
            EXPECT_FALSE(kvtest::control<QSystemTrayIcon>(form, "spTrayIcon1")->isVisible());
        }
    }
}

// A hash of the password whose check takes at least `cost` on this machine: the same
// Argon2id, with as many passes more as it takes (the passes are part of the hash).
QString slowHash(const QString& password, std::chrono::milliseconds cost)
{
    // Hashes the password with Argon2id and times its check, raising the pass count until one
    // check takes at least cost or the count reaches 4096.
    const QByteArray typed = password.toUtf8();
    const auto verifyTime = [&](const char* hash) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(crypto_pwhash_str_verify(hash, typed.constData(), typed.size()), 0);
        return std::chrono::steady_clock::now() - start;
    };
    // crypto_pwhash_STRBYTES is the size libsodium needs for the encoded hash string, which also
    // records the passes and memory, so the checker reads them back from it.
    char hash[crypto_pwhash_STRBYTES];
    unsigned long long ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    // Memory stays at 8 MiB; only the pass count grows between rounds.
    const size_t memory = 8 * 1024 * 1024;
    for (;;) {
        EXPECT_EQ(crypto_pwhash_str_alg(hash, typed.constData(), typed.size(), ops, memory,
                                        crypto_pwhash_ALG_ARGON2ID13),
                  0);
        const auto took = verifyTime(hash);
        // The 4096-pass cap ends the loop on a machine too fast to reach the cost.
        if (took >= cost || ops >= 4096)
            return QString::fromLatin1(hash);
        // The next count is scaled by cost over measured time with 20% extra, plus one so it
        // always grows; for example 2 passes checked in 50 ms against a cost of 500 ms give 2 ×
        // 1.2 × 500 / 50 + 1 = 25 passes. The one-millisecond floor keeps a check measured as 0 ms
        // from dividing by zero.
        const double tookMs = std::chrono::duration<double, std::milli>(took).count();
        ops =
            (unsigned long long)(double(ops) * 1.2 * double(cost.count()) / std::max(tookMs, 1.0)) +
            1;
    }
}

TEST_F(SignInTest, ASlowPasswordCheckLeavesTheClockOnTime)
{
    using namespace std::chrono;
    installLibrary();
    {
        TTable table;
        table.open(DataDir(), OperatorTable);
        // The extra operator's hash takes at least 500 ms to check; the table goes out of scope
        // before the form is built.
        AddOperatorHashed(table, "night", slowHash("Night1", milliseconds(500)), false);
    }
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    form.show();
    QList<steady_clock::time_point> ticks;
    // Each time the clock reports a change, the moment is recorded, so the gaps between ticks can
    // be measured.
    QObject::connect(&form.Core(), &TConsoleCore::timeChanged,
                     [&] { ticks << steady_clock::now(); });
    // The clock runs a while first.
    QEventLoop settle;
    // A local event loop runs for 1.2 s so that ticks exist before the login starts.
    QTimer::singleShot(1200, &settle, &QEventLoop::quit);
    settle.exec();

    const auto before = steady_clock::now();
    answerLogin("night", "Night1");
    kvtest::action(form, "ID_ACT_LOGIN")->trigger();
    const auto after = steady_clock::now();
    ASSERT_FALSE(kvtest::action(form, "ID_SET_Lock")->isChecked()) << "signed in";
    // The login itself lasted at least the 500 ms the hash was built to take.
    EXPECT_GE(after - before, milliseconds(500)) << "the check took its time";
    EXPECT_GE(ticks.size(), 3);
    // No tick came more than a little late, before, during or after the check: a check
    // on the main thread would hold one back by the check's time.
    milliseconds longest(0);
    for (qsizetype i = 1; i < ticks.size(); ++i)
        longest = std::max(longest, duration_cast<milliseconds>(ticks[i] - ticks[i - 1]));
    // The longest gap between ticks must stay under 500 ms plus twice the clock's late-tick
    // allowance.
    EXPECT_LT(longest.count(), 500 + TScheduleClock::LateTickMs * 2);
}

TEST_F(SignInTest, TheStatusBarNamesTheOperatorAndTheLock)
{
    installLibrary();
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    form.show();
    const QLabel* status = kvtest::control<QLabel>(form, "LabelOperator");
    // The status text before anyone signs in.
    EXPECT_EQ(status->text(), "屏幕已锁定，请登录");
    answerLogin("chief", "Chief1");
    kvtest::action(form, "ID_ACT_LOGIN")->trigger();
    EXPECT_EQ(status->text(), "操作员：chief（超级用户）");
    kvtest::control<QToolButton>(form, "SpeedButtonLock")->click();
    // Locking puts the lock prefix before the same operator text.
    EXPECT_EQ(status->text(), "屏幕已锁定　操作员：chief（超级用户）");
    answerLogin({}, {}); // a cancelled unlock
    kvtest::control<QToolButton>(form, "SpeedButtonUnLock")->click();
    // A cancelled unlock leaves the status text unchanged.
    EXPECT_EQ(status->text(), "屏幕已锁定　操作员：chief（超级用户）");
    answerLogin("clerk", "Clerk1");
    kvtest::action(form, "ID_SET_Lock")->trigger();
    EXPECT_EQ(status->text(), "操作员：clerk（普通用户）");
    answerLogin("clerk", "wrong");
    kvtest::action(form, "ID_ACT_LOGIN")->trigger();
    // A refused login after clerk keeps clerk's name behind the lock prefix.
    EXPECT_EQ(status->text(), "屏幕已锁定　操作员：clerk（普通用户）");
}

TEST_F(SignInTest, OperatorNamesInTheStoresEncodingAreShownWhole)
{
    TUserInfo user{};
    // The name is encoded in GB18030 and copied raw into the user record, as the accounts store
    // holds it.
    const QByteArray name = QStringEncoder("GB18030").encode(QStringLiteral("值班员甲"));
    std::memcpy(user.UserName, name.constData(), size_t(name.size()));
    // Rights[0] set to '0' gives the ordinary operator label, and passing false gives the text
    // without the lock prefix.
    user.Rights[0] = '0';
    user.SignedIn = -1;
    EXPECT_EQ(OperatorStatusText(user, false), "操作员：值班员甲（普通用户）");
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
        // The unary plus turns each captureless lambda into a function pointer, so both branches
        // of the conditional have one type.
        TSignIn::TrayAvailable = c.tray ? +[] { return true; } : +[] { return false; };
        TConsoleCore formCore(*app);
        TCardMainForm form(formCore);
        form.show();
        kvtest::action(form, "ID_SET_MINTRAY")->trigger();
        if (c.tray) {
            EXPECT_TRUE(form.isHidden());
            EXPECT_TRUE(kvtest::control<QSystemTrayIcon>(form, "spTrayIcon1")->isVisible());
            // The activation signal is emitted directly with the case's reason, as the tray would
            // send it.
            emit kvtest::control<QSystemTrayIcon>(form, "spTrayIcon1")->activated(c.reason);
        } else {
            EXPECT_TRUE(form.isVisible()) << "no tray: never hidden";
            EXPECT_TRUE(form.isMinimized());
            EXPECT_FALSE(kvtest::control<QSystemTrayIcon>(form, "spTrayIcon1")->isVisible());
            // Without a tray there is no icon to activate, so the restore slot is called directly.
            signIn(form).spTrayIcon1DblClick();
        }
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.isMinimized());
        EXPECT_FALSE(kvtest::control<QSystemTrayIcon>(form, "spTrayIcon1")->isVisible());
    }

    // The start in the tray (MinimizeFlag) follows the same rule.
    app->Settings.Params.MinimizeFlag = true;
    TSignIn::TrayAvailable = [] { return false; };
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    form.show();
    // With MinimizeFlag set and no tray, the login timer minimises the window but leaves it
    // visible.
    signIn(form).TimerLoginTimer();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isMinimized());
}

// A second start of the console asks the running one, over its socket, to show its
// window: it comes back from the tray.
TEST_F(SignInTest, ASecondStartsRequestShowsTheWindow)
{
    QTemporaryDir runtime;
    // The socket name lies in a temporary folder, so runs do not share it.
    const QString name = runtime.path() + "/console";
    TLocalMessageServer server;
    ASSERT_TRUE(server.listen(name));
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    form.SetMessageServer(&server);
    form.show();
    kvtest::action(form, "ID_SET_MINTRAY")->trigger();
    ASSERT_TRUE(form.isHidden());

    // The show-window frame is sent as a second start would send it.
    ASSERT_TRUE(LocalMessaging::sendFrame(LocalMessaging::showWindowFrame(), name));
    // The window is shown once the server's event arrives, within at most 5000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isVisible(); }, 5000));
    EXPECT_FALSE(kvtest::control<QSystemTrayIcon>(form, "spTrayIcon1")->isVisible());
}

} // namespace
