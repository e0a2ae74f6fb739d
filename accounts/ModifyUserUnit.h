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
};
