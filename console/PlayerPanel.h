#pragma once
// One player's panel in the main window: it builds its controls and keeps them, typed,
// for the window that shows the core's player in them and drives the core from them.
// The first player's controls carry the design's names (PlayerPanel1, LabelFileName1,
// ButtonNormal, …); the second's carry the names the design gave its copy, each the
// first's with "1" appended (PlayerPanel11, LabelFileName11, ButtonNormal1, …). Skins and
// tests address the controls by these names.
#include <QString>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QScrollBar;
class QSlider;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QWidget;
class TLEDMeter;

class TPlayerPanel
{
public:
    // Builds player `player`'s panel (0 or 1) on `parent`, at the first panel's place.
    TPlayerPanel(int player, QWidget* parent);
    TPlayerPanel(const TPlayerPanel&) = delete;
    TPlayerPanel& operator=(const TPlayerPanel&) = delete;

    QGroupBox* Panel = nullptr;     // PlayerPanel
    QLabel* DeviceName = nullptr;   // LabelDeviceName
    QLabel* TimedState = nullptr;   // LabelTimedState: "定时运行" or "定时已停止"
    QLabel* Repeat = nullptr;       // LabelRepeat: "播放次数:%.2d"
    QLabel* FileName = nullptr;     // LabelFileName
    QLabel* Duration = nullptr;     // LabelDuration: elapsed "%.2d:%.2d"
    QLabel* TimeLen = nullptr;      // LabelTimeLen: length "%.2d:%.2d"
    QLabel* SoundWarning = nullptr; // LabelSoundWarning: why the player cannot sound now
    TLEDMeter* VULeft = nullptr;
    TLEDMeter* VURight = nullptr;
    QSlider* TrackBarPos = nullptr; // 0..1000
    // The transport buttons, Tags 1 play … 5 next.
    QToolButton* Play = nullptr;
    QToolButton* Pause = nullptr;
    QToolButton* Stop = nullptr;
    QToolButton* Previous = nullptr;
    QToolButton* Next = nullptr;
    QScrollBar* Volume = nullptr;       // ScrollBarVolume, -5000..0
    QStackedWidget* Notebook = nullptr; // page 0 event list, page 1 manual list
    QTreeWidget* EventList = nullptr;   // ListView
    QTreeWidget* FileList = nullptr;    // FileListView
    QToolButton* ListMenu = nullptr;    // MenuSpeedButtonOP: the list operations
    QAbstractButton* Up = nullptr;
    QAbstractButton* Down = nullptr;
    QCheckBox* Random = nullptr; // CheckBoxRandom
    // The mode buttons of the selected entry: normal, cycle, breakpoint.
    QAbstractButton* Normal = nullptr;
    QAbstractButton* Loop = nullptr;
    QAbstractButton* Break = nullptr;

private:
    // The control's name in this player's panel.
    QString name(const char* first) const;

    const int m_player;
};

// LabelTimedState: "定时运行" on green while the player is in timed mode, "定时已停止"
// on amber while it is not, in every skin.
void ShowTimedState(class QLabel* label, bool timed);

// LabelTimedState: "定时运行" on green while the player is in timed mode, "定时已停止"
// on amber while it is not, in every skin.
void ShowTimedState(QLabel* label, bool timed);

// Sets up a list view as a manual list: columns "文件名" (262), "时间" (60), "图标" (17),
// a hidden column with the length in seconds, no column headers.
void SetupManualList(QTreeWidget* list, int fileColumnWidth = 262);
