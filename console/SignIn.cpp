#include "SignIn.h"

#include "CommUtils.h"
#include "ConsoleLog.h"
#include "MainUnit.h"
#include "ProgramLibrary.h"
#include "SystemIntegration.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace
{
// The accounts library, loaded for each call and left mapped.
template <typename Fn> bool withAccountsLibrary(const char* exportName, const Fn& call)
{
    const QFunctionPointer fn = ProgramLibraryExport(ProgramDir() + AccountsLibraryName,
                                                     exportName, QStringLiteral("accounts library"));
    return fn && call(fn);
}
} // namespace

bool LoginUser(QWidget* owner, const QString& caption, const QString& skinFile)
{
    return withAccountsLibrary(LoginDataBaseExport, [&](QFunctionPointer fn) {
        return reinterpret_cast<TLoginDataBase>(fn)(owner, caption.toUtf8().constData(),
                                                    skinFile.toUtf8().constData(), &CurrentUser);
    });
}

void ManageUsers(QWidget* owner, const QString& skinFile)
{
    withAccountsLibrary(ModifyUserInfoExport, [&](QFunctionPointer fn) {
        return reinterpret_cast<TModifyUserInfo>(fn)(owner, skinFile.toUtf8().constData());
    });
}

TSignIn::TSignIn(TCardMainForm& form) : QObject(&form), m_form(form)
{
    setObjectName("SignIn");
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

void TSignIn::ApplyRights(bool unlocked)
{
    try {
        applyRights(unlocked);
    } catch (const std::exception& e) {
        qCWarning(kvConsole) << "Applying the operator's rights:" << e.what();
    }
}

void TSignIn::applyRights(bool unlocked)
{
    TCardMainForm& f = m_form;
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
    f.ID_SET_Lock->setEnabled(true);
    f.ID_SET_MINTRAY->setEnabled(true);
    f.ID_ACT_USER->setEnabled(!locked);
    // 4. What the signed-in operator sees.
    if (CurrentUser.SignedIn != 0) {
        f.ID_ACT_LOGIN->setVisible(false);
        f.ID_ACT_USER->setVisible(true);
        f.ID_SET_Lock->setVisible(true);
        const bool administrator = CurrentUser.Rights[0] == '1';
        for (QAction* item : {f.ID_ACT_PLAY, f.ID_ACT_STOP, f.ID_ACT_USER, f.ID_SET_DESIGN,
                              f.ID_SET_OPTIONS, f.ID_SET_SKINS, f.ID_SET_MINTRAY, f.ID_ACT_LINE01,
                              f.ID_ACT_LINE02, f.ID_SET_LINE01, f.ID_SET_LINE02})
            item->setVisible(administrator);
    } else {
        f.ID_ACT_LOGIN->setVisible(true);
        f.ID_ACT_USER->setVisible(false);
        f.ID_SET_Lock->setVisible(false);
    }
    // 5. The players' pages.
    f.spSkinPageControl1->setEnabled(unlocked);
    // 6.
    if (CurrentUser.SignedIn == 0)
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
}

void TSignIn::ID_ACT_LOGINClick()
{
    const bool signedIn = LoginUser(&m_form, "用户登录", ParamInfo.SkinPath);
    ApplyRights(signedIn);
    m_form.ID_SET_Lock->setChecked(!signedIn);
    m_form.SpeedButtonUnLock->setEnabled(signedIn);
    m_form.SpeedButtonLock->setEnabled(signedIn);
    // After every attempt, signed in or not.
    AutoRunFolderWatcher();
}

void TSignIn::ID_SET_LockClick()
{
    // The action has already toggled its check: the state before the click is the
    // opposite of what it shows now.
    const bool wasLocked = !m_form.ID_SET_Lock->isChecked();
    if (wasLocked && !LoginUser(&m_form, "屏幕解锁", ParamInfo.SkinPath)) {
        m_form.ID_SET_Lock->setChecked(true);
        m_form.SpeedButtonLock->setChecked(true);
        return;
    }
    ApplyRights(wasLocked);
}

void TSignIn::ID_ACT_USERClick()
{
    ManageUsers(&m_form, ParamInfo.SkinPath);
}

void TSignIn::TimerLoginTimer()
{
    m_form.TimerLogin->stop();
    if (!ParamInfo.KaveshFlag && ParamInfo.MinimizeFlag)
        ID_SET_MINTRAYClick();
    else if (ParamInfo.LoginFlag)
        m_form.ID_ACT_LOGIN->trigger();
}

void TSignIn::ID_SET_MINTRAYClick()
{
    if (ParamInfo.KaveshFlag)
        return;
    const bool tray = TrayAvailable ? TrayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    if (!tray) {
        // A hidden window with no tray icon could never be brought back.
        qCInfo(kvConsole) << "no system tray on this desktop: the window is minimised instead";
        m_form.showMinimized();
        return;
    }
    m_form.spTrayIcon1->show();
    m_form.hide();
}

void TSignIn::spTrayIcon1DblClick()
{
    m_form.showNormal();
    m_form.raise();
    m_form.activateWindow();
    m_form.spTrayIcon1->hide();
}
