/*
 * Shared builders for the accounts dialogs. AddForm must run first: it gives the dialog the
 * vertical layout that AddOkAndExit later appends the button row to. AddEdit limits the length and
 * masks password input. SetTabChain, CentreOnScreen and Warn handle focus order, placement and
 * warnings. The message helpers fill the limits from OperatorAccounts into the warning texts.
 */
#include "DialogParts.h"

#include "MsgBox.h"
#include "OperatorAccounts.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>

namespace
{
// Password edits show "*" for each character, under any skin: a skin's style sheet
// draws the edit and leaves this hint to the style beneath it.
class TAsteriskStyle : public QProxyStyle
{
public:
    // Only the password character hint is overridden; every other hint goes to the wrapped style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

QFormLayout* AddForm(QDialog* dialog)
{
    // 280 pixels wide is the least a dialog built here shrinks to.
    dialog->setMinimumWidth(280);
    // Giving the QVBoxLayout the dialog as its parent installs it as dialog->layout(), which
    // AddOkAndExit relies on.
    auto* layout = new QVBoxLayout(dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    return form;
}

QLineEdit* AddEdit(QFormLayout* form, const char* name, const QString& label, bool password)
{
    // The form has already been added to the dialog's layout, so its parentWidget() is the dialog,
    // which owns the edit.
    auto* edit = new QLineEdit(form->parentWidget());
    edit->setObjectName(name);
    // The limit counts characters, not bytes; the byte length of a user name is checked separately
    // by UserNameFits.
    edit->setMaxLength(OperatorTextLength);
    if (password) {
        edit->setEchoMode(QLineEdit::Password);
        // Owned by the dialog, which frees it after the edit.
        auto* style = new TAsteriskStyle;
        // Each password edit gets its own style object, parented to the dialog.
        style->setParent(form->parentWidget());
        edit->setStyle(style);
    }
    form->addRow(label, edit);
    return edit;
}

QPushButton* AddButton(QBoxLayout* row, const char* name, const QString& text)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    // With auto-default off, Enter in an edit does not press this button; the filters from
    // SetEditKeys decide what Enter does.
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

void AddOkAndExit(QDialog* dialog, const QString& okText, QPushButton*& ok, QPushButton*& exit)
{
    auto* row = new QHBoxLayout;
    // The cast assumes that AddForm gave the dialog a box layout.
    static_cast<QBoxLayout*>(dialog->layout())->addLayout(row);
    row->addStretch();
    ok = AddButton(row, "ButtonOk", okText);
    exit = AddButton(row, "ButtonExit", "取消");
    // Cancel ends the dialog through reject, so any done() override in the dialog still runs.
    QObject::connect(exit, &QPushButton::clicked, dialog, &QDialog::reject);
}

void SetTabChain(std::initializer_list<QWidget*> chain)
{
    // Each widget is linked to the one before it; a list of one or zero widgets sets no order.
    QWidget* previous = nullptr;
    for (QWidget* w : chain) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void CentreOnScreen(QWidget* dialog)
{
    // The size is settled first so that frameGeometry holds the final size before it is centred.
    dialog->adjustSize();
    QScreen* screen = dialog->parentWidget() ? dialog->parentWidget()->screen()
                                             : QGuiApplication::primaryScreen();
    // Without any screen the dialog stays where it is.
    if (!screen)
        return;
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    dialog->move(frame.topLeft());
}

void Warn(QWidget* dialog, const QString& text, QWidget* focus)
{
    ShowMessageBox(dialog, dialog->windowTitle(), MsgIcon::Warning, text);
    // The focus moves only after the modal box has been closed.
    focus->setFocus();
}

QString UserNameTooLong()
{
    // The character count is UserNameBytes divided by 2 in integer division, so a limit of 17
    // would show as 8.
    return QStringLiteral("用户名最长%1个字节（%2个汉字），请重新输入！")
        .arg(UserNameBytes)
        .arg(UserNameBytes / 2);
}

QString AdministratorPasswordTooShort()
{
    return QStringLiteral("超级用户的密码至少需要%1个字符，请重新输入！")
        .arg(AdministratorPasswordMinLength);
}
