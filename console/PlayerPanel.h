#pragma once
// Builds one player panel with all its controls. The first panel gets the design names
// (PlayerPanel1, LabelFileName1, ButtonNormal, …); a second one built into the same
// owner gets the unique names (PlayerPanel11, LabelFileName11, ButtonNormal1, …).
#include <QString>

class QGroupBox;
class QWidget;

namespace PlayerPanel
{
QGroupBox* Build(QWidget* owner, QWidget* parent);
} // namespace PlayerPanel

// LabelTimedState: "定时运行" on green while the player is in timed mode, "定时已停止"
// on amber while it is not, in every skin.
void ShowTimedState(class QLabel* label, bool timed);

// Sets up a list view as a manual list: columns "文件名" (262), "时间" (60), "图标" (17),
// a hidden column with the length in seconds, no column headers.
void SetupManualList(class QTreeWidget* list, int fileColumnWidth = 262);
