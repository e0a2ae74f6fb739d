#pragma once
// The list of operators in account management: add, delete, change a password.
#include "Table.h"

#include <QDialog>

class QPushButton;
class QTableView;
class TDataSetModel;

class TModifyUserForm : public QDialog
{
    Q_OBJECT
public:
    // Opens the operator table of the data folder; a table that cannot be opened leaves
    // an empty list whose commands do nothing (logged).
    explicit TModifyUserForm(QWidget* owner = nullptr);

    QTableView* DBGridUser = nullptr;
    QPushButton* ButtonAdd = nullptr;
    QPushButton* ButtonDelete = nullptr;
    QPushButton* ButtonModifyPass = nullptr;
    QPushButton* ButtonExit = nullptr;

    // The skin of the list, loaded and applied again to the add and password dialogs.
    void setSkinFile(const QString& skinFile);
    // The operator signed in at the console. When the table holds that operator as an
    // administrator, "修改密码" for another operator sets the new password without the
    // old one; otherwise (and for the operator's own password) the old one is asked for.
    void setSignedIn(const QString& user);
    void done(int result) override;

private:
    void openTable();
    void ButtonAddClick();
    void ButtonDeleteClick();
    void ButtonModifyPassClick();
    int administratorCount() const;

    TTable m_table;
    TDataSetModel* m_model = nullptr;
    QString m_skinFile;
    QString m_administrator; // the administrator signed in; empty when none
};
