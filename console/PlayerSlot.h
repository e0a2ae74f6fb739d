#pragma once
// A player's controls in the main window, which show the core's player and drive it.
// Slot k belongs to player k - 1.
class QLabel;
class QCheckBox;
class QGroupBox;
class QStackedWidget;
class QTreeWidget;
class QSlider;
class QScrollBar;
class TLEDMeter;

struct TPlayerSlot {
    QLabel* FileName = nullptr;   // LabelFileName
    QLabel* Duration = nullptr;   // LabelDuration: elapsed "%.2d:%.2d"
    QLabel* TimeLen = nullptr;    // LabelTimeLen: length "%.2d:%.2d"
    QLabel* Repeat = nullptr;     // LabelRepeat: "播放次数:%.2d"
    QLabel* DeviceName = nullptr; // LabelDeviceName
    QLabel* TimedState = nullptr; // LabelTimedState: "定时运行" or "定时已停止"
    QLabel* SoundWarning = nullptr; // LabelSoundWarning: why the player cannot sound now
    QCheckBox* Random = nullptr;  // CheckBoxRandom
    TLEDMeter* VULeft = nullptr;
    TLEDMeter* VURight = nullptr;
    QGroupBox* Panel = nullptr;         // PlayerPanel
    QStackedWidget* Notebook = nullptr; // page 0 event list, page 1 manual list
    QTreeWidget* EventList = nullptr;   // ListView
    QTreeWidget* FileList = nullptr;    // FileListView
    QSlider* TrackBarPos = nullptr;     // 0..1000
    QScrollBar* Volume = nullptr;       // ScrollBarVolume, -5000..0
};
