#pragma once
// The password dialog of account management: the old password, then the new one twice.
// An administrator setting a new password for another operator (one who forgot theirs)
// is not asked for the old one.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TModifyPassForm : public QDialog
{
    Q_OBJECT
public:
    // askOldPassword false: the new password is set without the old one (an
    // administrator for another operator); EditOldPass is then not shown.
    explicit TModifyPassForm(const QString& user, QWidget* owner = nullptr,
                             bool askOldPassword = true);

    QLineEdit* EditOldPass = nullptr;
    QLineEdit* EditNewPass1 = nullptr;
    QLineEdit* EditNewPass2 = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonExit = nullptr;

private:
    void ButtonOkClick();
    // True when the password was changed.
    bool changePassword();

    QString m_user;
    bool m_askOldPassword = true;
};
