#pragma once
// The one way a message reaches the operator. Tests install a hook that records the
// call and answers in place of the operator.
#include <QString>
#include <functional>

class QWidget;

enum class MsgIcon { Information, Warning, Question, Error };
enum class MsgButtons { Ok, YesNo };
enum class MsgAnswer { Ok, Yes, No };

MsgAnswer ShowMessageBox(QWidget* parent, const QString& title, MsgIcon icon, const QString& text,
                         MsgButtons buttons = MsgButtons::Ok);

// A message with an OK button that waits for nobody: shown and left to the operator,
// for code that must go on (the schedule clock's tick). The hook sees it as an Ok box.
void ShowMessageBoxLater(QWidget* parent, const QString& title, MsgIcon icon, const QString& text);

using MessageBoxHook =
    std::function<MsgAnswer(const QString& title, MsgIcon icon, const QString& text, MsgButtons)>;
// Replaces the dialog; an empty hook restores it.
void SetMessageBoxHook(MessageBoxHook hook);
