#pragma once
// The console's main window: builds the controls, the player slots and the timers, and
// routes each handler to the part of the console that owns the behaviour.
#include "CommType.h"
#include "PlayerSlot.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QScrollBar;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class TLEDMeter;
class TLocalMessageServer;
class TPlaylists;
class TcbDSMixer;
class TcbDSMixerChannel;
namespace LocalMessaging
{
struct Frame;
}

// Where the window goes on a screen of the given size: 0, 0 on a screen at most 800
// wide, else centred.
QPoint MainWindowPlacement(const QSize& screen);

class TCardMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TCardMainForm(QWidget* parent = nullptr);
    ~TCardMainForm() override;

    TPlayerSlot& Slot(int player) { return m_slots[player]; }
    TPlaylists& Playlists() { return *m_playlists; }
    QGroupBox* Panel(int index) const { return m_panels[index]; }

    // Checks of the run and stop items of a player, from its timed mode.
    void UpdateRunStopChecks(int player);
    // Caption of a player's panel: Title, plus the template type in timed mode.
    void UpdatePanelCaption(int player);
    // Ticks a player in the all-call player list.
    void SetAllCallTick(int player, bool ticked);
    bool AllCallTicked(int player) const;

    // Reads the players' random boxes from the configuration file, or with save stores
    // them there.
    void RandomFlags(bool save);

    // Handles one message from the local socket (copy-data and program exit).
    void HandleFrame(const LocalMessaging::Frame& frame);
    // The local socket server, once the program entry has made one.
    void SetMessageServer(TLocalMessageServer* server);
    // The closing sequence without the operator's question (closing, log-out).
    void FormClosing();
    // Sends the program-exit message to every connected companion (the folder watcher
    // ends on it).
    void BroadcastProgramExit();
    // Adds the player's entry "Title ［播放器N］" to the all-call list, not ticked.
    void AddAllCallEntry(int player);

    // Controls named in the design.
    QTabWidget* spSkinPageControl1 = nullptr;
    QWidget* spSkinTabSheet1 = nullptr;
    QWidget* spSkinPanelSys = nullptr;
    QLabel* LabelOEM = nullptr;
    QLabel* LabelCurrTime = nullptr;
    QLabel* LabelCurrDate = nullptr;
    QLabel* LabelCloseTime = nullptr;
    QTimer* TimerFindTime = nullptr;
    QTimer* TimerDSMixer = nullptr;
    QTimer* TimerVU = nullptr;
    QTimer* TimerLogin = nullptr;
    QSystemTrayIcon* spTrayIcon1 = nullptr;

    QMenu* MenuAct = nullptr;
    QMenu* MenuSet = nullptr;
    QMenu* MenuTools = nullptr;
    QMenu* MenuHelp = nullptr;
    QMenu* PopupMenuRun = nullptr;
    QMenu* PopupMenuStop = nullptr;
    QMenu* PopupMenuOP = nullptr;
    QMenu* ID_ACT_PLAY_Menu = nullptr;
    QMenu* ID_ACT_STOP_Menu = nullptr;
    QMenu* ID_SET_SKINS_Menu = nullptr;
    QAction* ID_ACT_PLAY = nullptr;
    QAction* ID_ACT_STOP = nullptr;
    QAction* ID_ACT_LINE01 = nullptr;
    QAction* ID_ACT_LOGIN = nullptr;
    QAction* ID_ACT_USER = nullptr;
    QAction* ID_ACT_LINE02 = nullptr;
    QAction* ID_ACT_CLOSE = nullptr;
    QAction* ID_SET_DESIGN = nullptr;
    QAction* ID_SET_LINE01 = nullptr;
    QAction* ID_SET_OPTIONS = nullptr;
    QAction* ID_SET_LINE02 = nullptr;
    QAction* ID_SET_Lock = nullptr;
    QAction* ID_SET_MINTRAY = nullptr;
    QAction* ID_SET_SKINS = nullptr;
    QAction* ID_TOOLS = nullptr;
    QAction* ID_HELP_Chm = nullptr;
    QAction* ID_HELP_Line01 = nullptr;
    QAction* ID_HELP_SUBJECT = nullptr;
    QAction* ID_HELP_TIPS = nullptr;
    QAction* ID_POP_ADD = nullptr;
    QAction* ID_POP_DEL = nullptr;
    QAction* ID_POP_CLEAR = nullptr;
    QAction* ID_POP_DIR = nullptr;
    QAction* ID_POP_SetNormal = nullptr;
    QAction* ID_POP_CDROM = nullptr;
    // Run items [player 1, player 2, all] under ID_ACT_PLAY and PopupMenuRun, stop items
    // under ID_ACT_STOP and PopupMenuStop.
    QList<QAction*> RunItems[2];
    QList<QAction*> StopItems[2];

    QToolButton* spSkinSpeedButtonExit = nullptr;
    QToolButton* spSkinSpeedButtonDesign = nullptr;
    QToolButton* spSkinSpeedButtonParams = nullptr;
    QToolButton* SpeedButtonLock = nullptr;
    QToolButton* SpeedButtonUnLock = nullptr;
    QToolButton* MenuSpeedButtonRun = nullptr;
    QToolButton* MenuSpeedButtonStop = nullptr;

    // The all-call page.
    QListWidget* CheckListBoxComm = nullptr;
    QCheckBox* spSkinCheckRadioSelectAll = nullptr;
    QLabel* LabelCommFileName = nullptr;
    QLabel* LabelCommDuration = nullptr;
    QLabel* LabelCommTimeLen = nullptr;
    TLEDMeter* VULeftComm = nullptr;
    TLEDMeter* VURightComm = nullptr;
    QToolButton* spSkinButtonPlay = nullptr;
    QToolButton* spSkinButtonPause = nullptr;
    QToolButton* spSkinButtonStop = nullptr;
    QToolButton* spSkinButtonPre = nullptr;
    QToolButton* spSkinButtonNext = nullptr;
    QScrollBar* ScrollBarCommVolume = nullptr;
    QTreeWidget* ListViewComm = nullptr;
    QCheckBox* CheckBoxRandomComm = nullptr;
    QToolButton* MenuSpeedButtonOPComm = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Playback, the schedule clock and the transport: made and connected (MainUnitWiring.cpp).
    void WirePlayback();
    // The all-call broadcast, after playback (MainUnitAllCall.cpp).
    void WireAllCall();
    void FormCreate();
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildPlayerMenus();
    void BuildAllCallPage();
    void WireSlot(int k);
    void WirePlaylists();
    // The measuring slot on card 0; fills SoundCardNames.
    void CreateMeasuringSlot();
    // Stops and frees every channel, then the mixers (closing and destruction).
    void FreeAudio();
    // Whole seconds of an audio file, measured by the measuring channel.
    int MeasureSeconds(const QString& path);
    void FormShow();
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption, int tag = 0);

    TPlayerSlot m_slots[PlayerCount];
    QGroupBox* m_panels[PlayerCount] = {};
    bool m_shown = false;
    QPointer<TLocalMessageServer> m_server;
    TPlaylists* m_playlists = nullptr;
    TcbDSMixer* m_measureMixer = nullptr;
    TcbDSMixerChannel* m_measureChannel = nullptr;
};
