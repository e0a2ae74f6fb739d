#pragma once
// The keys of the accounts dialogs' edits: Enter and Down arrow move on, Up arrow moves
// back, and Enter in the last edit presses the dialog's button.
class QAbstractButton;
class QWidget;

// Up and down may be null (the key then does nothing); a non-null enterPresses takes
// Enter instead of moving down.
void SetEditKeys(QWidget* edit, QWidget* up, QWidget* down,
                 QAbstractButton* enterPresses = nullptr);
