#pragma once
// Operator sign-in and the screen lock of the main window: the calls into the accounts
// library, the rights that decide what the signed-in operator sees, locking, unlocking,
// account management and hiding to the tray. Timed playback and the all-call broadcast
// go on whatever the lock state.
#include <QObject>
#include <QString>

class QWidget;
class TCardMainForm;

// Loads the accounts library from the program folder for one call of LoginDataBase with
// CurrentUser. False without a message when the library or the export is missing.
bool LoginUser(QWidget* owner, const QString& caption, const QString& skinFile);
// The same with ModifyUserInfo; a missing library does nothing.
void ManageUsers(QWidget* owner, const QString& skinFile);

class TSignIn : public QObject
{
    Q_OBJECT
public:
    // Connects the window's sign-in, lock, account, hide and tray commands and TimerLogin.
    explicit TSignIn(TCardMainForm& form);

    // What works and what is shown, for the lock state and CurrentUser's rights.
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

    TCardMainForm& m_form;
};
