/*
 * Ties the main window's sign-in, lock, account and tray commands to the accounts library and to
 * the operator record shared with the rest of the console. Each library call goes through
 * withAccountsLibrary, which resolves one export per call and hands it to a lambda that casts it
 * to its function type. The outcome goes to ApplyRights, which sets the enabled and visible states
 * of menus, tool buttons and pages from the lock state and the record's SignedIn and Rights
 * fields. TimerLogin drives the first automatic sign-in or hide once after start.
 */
#include "SignIn.h"

#include "CommUtils.h"
#include "ConsoleApp.h"
#include "ConsoleLog.h"
#include "ProgramLibrary.h"
#include "SystemIntegration.h"
#include "ToolPlugins.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStringDecoder>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace
{
// The accounts library, loaded for each call and left mapped.
template <typename Fn> bool withAccountsLibrary(const char* exportName, const Fn& call)
{
    // The export is resolved afresh on each call. A null result, when the library or export is
    // absent, makes the whole call false, and the lambda never runs.
    const QFunctionPointer fn = ProgramLibraryExport(ProgramDir() + AccountsLibraryName,
                                                     exportName, QStringLiteral("accounts library"));
    return fn && call(fn);
}
} // namespace

bool LoginUser(QWidget* owner, const QString& caption, const QString& skinFile, TUserInfo& user)
{
    return withAccountsLibrary(LoginDataBaseExport, [&](QFunctionPointer fn) {
        // The QByteArray temporaries from toUtf8 live until the end of this full expression, so
        // the char pointers stay valid for the whole library call.
        return reinterpret_cast<TLoginDataBase>(fn)(owner, caption.toUtf8().constData(),
                                                    skinFile.toUtf8().constData(), &user);
    });
}

void ManageUsers(QWidget* owner, const QString& skinFile, const TUserInfo& user)
{
    withAccountsLibrary(ModifyUserInfoAsExport, [&](QFunctionPointer fn) {
        return reinterpret_cast<TModifyUserInfoAs>(fn)(owner, skinFile.toUtf8().constData(), &user);
    });
}

QString OperatorStatusText(const TUserInfo& user, bool locked)
{
    if (user.SignedIn == 0)
        return locked ? QStringLiteral("屏幕已锁定，请登录") : QString();
    QStringDecoder decode("GB18030");
    // The name field is a fixed array read as GB18030 bytes up to its first zero byte, or to its
    // full size when it has none, so an unterminated name is never read past its end.
    const QString name =
        decode(QByteArray(user.UserName, int(qstrnlen(user.UserName, sizeof user.UserName))));
    const QString who = QStringLiteral("操作员：%1（%2）")
                            .arg(name, user.Rights[0] == '1' ? QStringLiteral("超级用户")
                                                             : QStringLiteral("普通用户"));
    return locked ? QStringLiteral("屏幕已锁定　") + who : who;
}

// The window is the QObject parent, so this object is deleted with it. The controls are copied,
// but user and settings are held by reference and must outlive this object.
TSignIn::TSignIn(const TSignInControls& controls, TUserInfo& user, const TConsoleSettings& settings)
    : QObject(controls.Window), m_controls(controls), m_user(user), m_settings(settings)
{
    setObjectName("SignIn");
    const TSignInControls& form = m_controls;
    connect(form.ID_ACT_LOGIN, &QAction::triggered, this, &TSignIn::ID_ACT_LOGINClick);
    connect(form.ID_SET_Lock, &QAction::triggered, this, &TSignIn::ID_SET_LockClick);
    connect(form.ID_ACT_USER, &QAction::triggered, this, &TSignIn::ID_ACT_USERClick);
    connect(form.ID_SET_MINTRAY, &QAction::triggered, this, &TSignIn::ID_SET_MINTRAYClick);
    connect(form.TimerLogin, &QTimer::timeout, this, &TSignIn::TimerLoginTimer);
    connect(form.spTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // The StatusNotifier trays (KDE, GNOME's AppIndicator) report single
                // activations only.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    spTrayIcon1DblClick();
            });
}

const TParamInfo& TSignIn::params() const
{
    return m_settings.Params;
}

void TSignIn::ApplyRights(bool unlocked)
{
    try {
        // Any std::exception is logged and swallowed, so the command handlers never see it.
        // Controls set before the throw keep their new state.
        applyRights(unlocked);
    } catch (const std::exception& e) {
        qCWarning(kvConsole) << "Applying the operator's rights:" << e.what();
    }
}

void TSignIn::applyRights(bool unlocked)
{
    const TSignInControls& f = m_controls;
    const TUserInfo& user = m_user;
    // 1. The lock state.
    f.ID_SET_Lock->setChecked(!unlocked);
    const bool locked = f.ID_SET_Lock->isChecked();
    // Grouped buttons: checking one releases the other.
    (locked ? f.SpeedButtonLock : f.SpeedButtonUnLock)->setChecked(true);
    // 2. Every item of the operation, settings and tools menus.
    for (QMenu* menu : {f.MenuAct, f.MenuSet, f.MenuTools})
        for (QAction* item : menu->actions())
            item->setEnabled(unlocked);
    // 3.
    f.ID_ACT_LOGIN->setEnabled(true);
    // Step 2 may have disabled these commands along with their menus. They are turned on again so
    // that signing in, locking and unlocking, and hiding stay reachable.
    f.ID_SET_Lock->setEnabled(true);
    f.ID_SET_MINTRAY->setEnabled(true);
    // Account management works only while unlocked, even for a signed-in operator.
    f.ID_ACT_USER->setEnabled(!locked);
    // 4. What the signed-in operator sees.
    if (user.SignedIn != 0) {
        f.ID_ACT_LOGIN->setVisible(false);
        f.ID_ACT_USER->setVisible(true);
        f.ID_SET_Lock->setVisible(true);
        const bool administrator = user.Rights[0] == '1';
        // Rights[0] == '1' marks an administrator. ID_ACT_USER is in this list, so the visibility
        // set above holds only for administrators.
        for (QAction* item : {f.ID_ACT_PLAY, f.ID_ACT_STOP, f.ID_ACT_USER, f.ID_SET_DESIGN,
                              f.ID_SET_OPTIONS, f.ID_SET_SKINS, f.ID_SET_MINTRAY, f.ID_ACT_LINE01,
                              f.ID_ACT_LINE02, f.ID_SET_LINE01, f.ID_SET_LINE02})
            item->setVisible(administrator);
        // Only tool items flagged with AdministratorsOnlyProperty follow the rights; the others
        // keep their visibility.
        for (QAction* item : f.MenuTools->actions())
            if (item->property(AdministratorsOnlyProperty).toBool())
                item->setVisible(administrator);
    } else {
        f.ID_ACT_LOGIN->setVisible(true);
        f.ID_ACT_USER->setVisible(false);
        f.ID_SET_Lock->setVisible(false);
    }
    // 5. The players' pages.
    f.Pages->setEnabled(unlocked);
    // 6.
    if (user.SignedIn == 0)
        f.ID_ACT_CLOSE->setEnabled(false);
    // 7. Tool buttons follow their menu items.
    const auto usable = [](const QAction* item) { return item->isEnabled() && item->isVisible(); };
    // A hidden action reports itself disabled; the hide command was enabled in step 3
    // whether the operator sees it or not.
    f.spSkinSpeedButtonExit->setEnabled(true);
    f.spSkinSpeedButtonDesign->setEnabled(usable(f.ID_SET_DESIGN));
    f.spSkinSpeedButtonParams->setEnabled(usable(f.ID_SET_OPTIONS));
    f.MenuSpeedButtonRun->setEnabled(usable(f.ID_ACT_PLAY));
    f.MenuSpeedButtonStop->setEnabled(usable(f.ID_ACT_STOP));
    // Who works the console, and why its controls are grey.
    f.LabelOperator->setText(OperatorStatusText(user, locked));
}

void TSignIn::ID_ACT_LOGINClick()
{
    const bool signedIn = LoginUser(m_controls.Window, "用户登录", params().SkinPath, m_user);
    // A failed attempt gives ApplyRights(false): the menus and pages stay disabled and the lock
    // stays checked.
    ApplyRights(signedIn);
    m_controls.ID_SET_Lock->setChecked(!signedIn);
    m_controls.SpeedButtonUnLock->setEnabled(signedIn);
    m_controls.SpeedButtonLock->setEnabled(signedIn);
    // After every attempt, signed in or not.
    AutoRunFolderWatcher(params());
}

void TSignIn::ID_SET_LockClick()
{
    // The action has already toggled its check: the state before the click is the
    // opposite of what it shows now.
    const bool wasLocked = !m_controls.ID_SET_Lock->isChecked();
    // Unlocking needs a successful sign-in. On failure, the check and the lock button are put
    // back, because the action has already toggled itself. Locking needs no sign-in.
    if (wasLocked && !LoginUser(m_controls.Window, "屏幕解锁", params().SkinPath, m_user)) {
        m_controls.ID_SET_Lock->setChecked(true);
        m_controls.SpeedButtonLock->setChecked(true);
        return;
    }
    // Locked before the click gives wasLocked true and, after a successful sign-in,
    // ApplyRights(true). Unlocked before the click gives ApplyRights(false), which locks.
    ApplyRights(wasLocked);
}

void TSignIn::ID_ACT_USERClick()
{
    ManageUsers(m_controls.Window, params().SkinPath, m_user);
}

void TSignIn::TimerLoginTimer()
{
    // The timer is stopped first, so each start of it acts only once.
    m_controls.TimerLogin->stop();
    // Hiding wins over automatic sign-in. With KaveshFlag clear and both MinimizeFlag and
    // LoginFlag set, only the hide runs. Sign-in goes through trigger(), so the connected handler
    // runs exactly as from the menu.
    if (!params().KaveshFlag && params().MinimizeFlag)
        ID_SET_MINTRAYClick();
    else if (params().LoginFlag)
        m_controls.ID_ACT_LOGIN->trigger();
}

void TSignIn::ID_SET_MINTRAYClick()
{
    if (params().KaveshFlag)
        return;
    const bool tray = TrayAvailable ? TrayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    if (!tray) {
        // A hidden window with no tray icon could never be brought back.
        qCInfo(kvConsole) << "no system tray on this desktop: the window is minimised instead";
        m_controls.Window->showMinimized();
        return;
    }
    m_controls.spTrayIcon1->show();
    m_controls.Window->hide();
}

void TSignIn::spTrayIcon1DblClick()
{
    // showNormal undoes both hide and minimise; raise and activateWindow then put the window in
    // front and give it focus.
    m_controls.Window->showNormal();
    m_controls.Window->raise();
    m_controls.Window->activateWindow();
    // The icon is needed only while the window is away; ID_SET_MINTRAYClick shows it again.
    m_controls.spTrayIcon1->hide();
}
