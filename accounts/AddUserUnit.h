#pragma once
// The add dialog of account management: adds operators one after another until "取消".
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TAddUserForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAddUserForm(QWidget* owner = nullptr);

    QComboBox* ComboBoxPopedomList = nullptr;
    QLineEdit* EditUser = nullptr;
    QLineEdit* EditPass1 = nullptr;
    QLineEdit* EditPass2 = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonExit = nullptr;

private:
    void ButtonOkClick();
};
