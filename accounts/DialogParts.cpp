#include "DialogParts.h"

#include "MsgBox.h"
#include "OperatorAccounts.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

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
