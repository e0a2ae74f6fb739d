#pragma once
// The password dialog of account management: the old password, then the new one twice.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TModifyPassForm : public QDialog
{
    Q_OBJECT
public:
    explicit TModifyPassForm(const QString& user, QWidget* owner = nullptr);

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
};
