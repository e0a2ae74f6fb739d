#include "DialogParts.h"

#include "MsgBox.h"
#include "OperatorAccounts.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

QFormLayout* AddForm(QDialog* dialog)
{
    dialog->setMinimumWidth(280);
    auto* layout = new QVBoxLayout(dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    return form;
}

QLineEdit* AddEdit(QFormLayout* form, const char* name, const QString& label, bool password)
{
    auto* edit = new QLineEdit(form->parentWidget());
    edit->setObjectName(name);
    edit->setMaxLength(OperatorTextLength);
    if (password) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet("QLineEdit { lineedit-password-character: 42; }"); // "*"
    }
    form->addRow(label, edit);
    return edit;
}

QPushButton* AddButton(QBoxLayout* row, const char* name, const QString& text)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

void AddOkAndExit(QDialog* dialog, const QString& okText, QPushButton*& ok, QPushButton*& exit)
{
    auto* row = new QHBoxLayout;
    static_cast<QBoxLayout*>(dialog->layout())->addLayout(row);
    row->addStretch();
    ok = AddButton(row, "ButtonOk", okText);
    exit = AddButton(row, "ButtonExit", "取消");
    QObject::connect(exit, &QPushButton::clicked, dialog, &QDialog::reject);
}

void SetTabChain(std::initializer_list<QWidget*> chain)
{
    QWidget* previous = nullptr;
    for (QWidget* w : chain) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void CentreOnScreen(QWidget* dialog)
{
    dialog->adjustSize();
    QScreen* screen = dialog->parentWidget() ? dialog->parentWidget()->screen()
                                             : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    dialog->move(frame.topLeft());
}

void Warn(QWidget* dialog, const QString& text, QWidget* focus)
{
    ShowMessageBox(dialog, dialog->windowTitle(), MsgIcon::Warning, text);
    focus->setFocus();
}
