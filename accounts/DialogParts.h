#pragma once
// Controls of the accounts dialogs: labelled edits that take at most 16 characters
// (passwords shown as "*"), and the row of buttons at the foot.
#include <QString>

class QBoxLayout;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QWidget;

QLineEdit* AddEdit(QFormLayout* form, const char* name, const QString& label, bool password);
// A button that Enter on its own does not press (the edits' keys decide that).
QPushButton* AddButton(QBoxLayout* row, const char* name, const QString& text);
// Centres the dialog on the screen of its owner (or the primary screen).
void CentreOnScreen(QWidget* dialog);
// A warning with the dialog's caption, then the focus to the given control.
void Warn(QWidget* dialog, const QString& text, QWidget* focus);
