#pragma once
// Drives modal dialogs from a test: the action runs inside the dialog's own event loop
// as soon as a dialog of that object name is shown.
#include <QString>
#include <functional>

class QWidget;

namespace kvtest
{

// When no such dialog appears within the time, the test fails and the modal window
// shown then, if any, is closed, so that the test does not hang.
void OnDialog(const QString& objectName, std::function<void(QWidget*)> act, int timeoutMs = 20000);

// Types the text into the named line edit of the dialog, replacing what it held.
void TypeInto(QWidget* dialog, const char* edit, const QString& text);
// Clicks the named button of the dialog.
void ClickButton(QWidget* dialog, const char* button);

} // namespace kvtest
