#pragma once
// Operator sign-in and the screen lock of the main window: the calls into the accounts
// library, the rights that decide what the signed-in operator sees, locking, unlocking,
// account management and hiding to the tray. Timed playback and the all-call broadcast
// go on whatever the lock state.
#include <QObject>
#include <QString>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class QWidget;
struct TConsoleSettings;
struct TParamInfo;
struct TUserInfo;

// The window's controls that sign-in and the rights act on.
struct TSignInControls {
    QMainWindow* Window = nullptr;
    QWidget* Pages = nullptr; // the players' and the all-call pages
    QLabel* LabelOperator = nullptr; // the operator signed in, and the lock
    QMenu* MenuAct = nullptr;
    QMenu* MenuSet = nullptr;
    QMenu* MenuTools = nullptr;
    QAction* ID_ACT_PLAY = nullptr;
    QAction* ID_ACT_STOP = nullptr;
    QAction* ID_ACT_LINE01 = nullptr;
    QAction* ID_ACT_LOGIN = nullptr;
    QAction* ID_ACT_USER = nullptr;
    QAction* ID_ACT_LINE02 = nullptr;
    QAction* ID_ACT_CLOSE = nullptr;
    QAction* ID_SET_DESIGN = nullptr;
    QAction* ID_SET_LINE01 = nullptr;
    QAction* ID_SET_OPTIONS = nullptr;
    QAction* ID_SET_LINE02 = nullptr;
    QAction* ID_SET_Lock = nullptr;
    QAction* ID_SET_MINTRAY = nullptr;
    QAction* ID_SET_SKINS = nullptr;
    QToolButton* spSkinSpeedButtonExit = nullptr;
    QToolButton* spSkinSpeedButtonDesign = nullptr;
    QToolButton* spSkinSpeedButtonParams = nullptr;
    QToolButton* SpeedButtonLock = nullptr;
    QToolButton* SpeedButtonUnLock = nullptr;
    QToolButton* MenuSpeedButtonRun = nullptr;
    QToolButton* MenuSpeedButtonStop = nullptr;
    QSystemTrayIcon* spTrayIcon1 = nullptr;
    QTimer* TimerLogin = nullptr;
};

// Loads the accounts library from the program folder for one call of LoginDataBase with
// the operator record `user`. False without a message when the library or the export is
// missing.
bool LoginUser(QWidget* owner, const QString& caption, const QString& skinFile, TUserInfo& user);
// The same with ModifyUserInfoAs for the signed-in operator `user` (an administrator sets
// a new password for another operator without the old one); a missing library does
// nothing.
void ManageUsers(QWidget* owner, const QString& skinFile, const TUserInfo& user);

// LabelOperator: who is signed in, with the rights, and whether the screen is locked
// ("屏幕已锁定", with the last operator who signed in, if any).
QString OperatorStatusText(const TUserInfo& user, bool locked);

class TSignIn : public QObject
{
    Q_OBJECT
public:
    // Connects the window's sign-in, lock, account, hide and tray commands and TimerLogin.
    // The operator record `user` is filled by each sign-in; the window owns this object.
    TSignIn(const TSignInControls& controls, TUserInfo& user, const TConsoleSettings& settings);

    // What works and what is shown, for the lock state and the signed-in operator's rights.
    void ApplyRights(bool unlocked);

    void ID_ACT_LOGINClick();
    void ID_SET_LockClick();
    void ID_ACT_USERClick();
    void TimerLoginTimer();
    // Hides the window to the tray; where the desktop has no tray, minimises it instead,
    // so that the taskbar still gives it back.
    void ID_SET_MINTRAYClick();
    // Brings the window back (from the tray, minimised or behind others) and removes the
    // tray icon: a single activation or a double click on the icon, and a second start of
    // the console.
    void spTrayIcon1DblClick();

    // Whether the desktop offers a tray (QSystemTrayIcon::isSystemTrayAvailable); tests
    // set their own.
    static inline bool (*TrayAvailable)() = nullptr;

private:
    void applyRights(bool unlocked);
    const TParamInfo& params() const;

    const TSignInControls m_controls;
    TUserInfo& m_user;
    const TConsoleSettings& m_settings;
};
