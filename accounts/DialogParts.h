#pragma once
// Controls of the accounts dialogs: labelled edits that take at most 16 characters
// (passwords shown as "*"), and the row of buttons at the foot.
#include <QString>
#include <initializer_list>

class QBoxLayout;
class QDialog;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QWidget;

// The body of a small dialog: a form of labelled controls, above the buttons.
QFormLayout* AddForm(QDialog* dialog);
QLineEdit* AddEdit(QFormLayout* form, const char* name, const QString& label, bool password);
// A button that Enter on its own does not press (the edits' keys decide that).
QPushButton* AddButton(QBoxLayout* row, const char* name, const QString& text);
// The foot of a small dialog: ButtonOk with the text and ButtonExit "取消", which cancels.
void AddOkAndExit(QDialog* dialog, const QString& okText, QPushButton*& ok, QPushButton*& exit);
// Tab order through the controls as listed.
void SetTabChain(std::initializer_list<QWidget*> chain);
// Centres the dialog on the screen of its owner (or the primary screen).
void CentreOnScreen(QWidget* dialog);
// A warning with the dialog's caption, then the focus to the given control.
void Warn(QWidget* dialog, const QString& text, QWidget* focus);
// The warning for a user name longer than UserNameBytes.
QString UserNameTooLong();
// The warning for an administrator's password shorter than AdministratorPasswordMinLength.
QString AdministratorPasswordTooShort();
