#pragma once
// The login dialog: a user name and password checked against the operator table.
#include "Table.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class TLoginForm : public QDialog
{
    Q_OBJECT
public:
    // Opens the operator table of the data folder; when it cannot be opened, tells the
    // operator and tableOpen() is false.
    explicit TLoginForm(QWidget* owner = nullptr);

    bool tableOpen() const { return m_table.active(); }
    bool administrator() const { return m_administrator; }

    QLineEdit* EditUser = nullptr;
    QLineEdit* EditPass = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonExit = nullptr;

    // Closing by any means closes the table; the result is OK when an operator logged in.
    void done(int result) override;

private:
    void ButtonOkClick();
    void refuse(const QString& text);

    TTable m_table;
    bool m_loggedIn = false;
    bool m_administrator = false;
};
