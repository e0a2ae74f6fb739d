#pragma once
// The console's main window, a view of the console core it is given: builds the controls,
// binds each control to the core's state and signals, and routes each handler to the
// core. The window asks the operator; the core decides nothing through widgets.
#include "CommType.h"
#include "PlayerPanel.h"
#include "SettingsCall.h"
#include "SystemIntegration.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class QAbstractButton;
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
class TConsoleCore;
class TLEDMeter;
class TLocalMessageServer;
class TPlaylists;
class TSignIn;
class TToolPlugins;
namespace LocalMessaging
{
struct Frame;
}

// Where the window goes on a screen of the given size: 0, 0 on a screen at most 800
// wide, else centred.
QPoint MainWindowPlacement(const QSize& screen);

class TCardMainForm : public QMainWindow, public TSettingsHost
{
    Q_OBJECT
public:
    // The core outlives the window.
    explicit TCardMainForm(TConsoleCore& core, QWidget* parent = nullptr);
    ~TCardMainForm() override;

    TConsoleCore& Core() override { return *m_core; }
    QWidget* HostWidget() override { return this; }
    TKeyBlocking& KeyBlocking() override { return m_keyBlocking; }
    // A player's panel.
    TPlayerPanel& Slot(int player) { return *m_slots[player]; }
    TPlaylists& Playlists() { return *m_playlists; }
    QGroupBox* Panel(int index) const;

    // Ticks a player in the all-call player list.
    void SetAllCallTick(int player, bool ticked);
    bool AllCallTicked(int player) const;

    // ID_ACT_PLAYClick, ID_ACT_STOPClick: the run and stop items by Tag (0 player 1,
    // 1 player 2, 2 both); stopping asks the operator first.
    void StartTimed(int tag);
    void StopTimed(int tag);
    // True while a broadcast runs, after telling the operator that no state can change
    // now: timed mode, the designer and the settings ask this first.
    bool RefuseWhileBroadcast() override;

    // Handles one message from the local socket (copy-data, and a second start's request
    // to show the window).
    void HandleFrame(const LocalMessaging::Frame& frame);
    // The local socket server, once the program entry has made one.
    void SetMessageServer(TLocalMessageServer* server);
    // The closing sequence without the operator's question (closing, log-out).
    void FormClosing();
    // Sends the program-exit frame to every connected companion (the folder watcher
    // ends on it).
    void BroadcastProgramExit() override;
    // LabelCloseTime: "关机时间：" and the shutdown time while timed shutdown is on.
    void ShowCloseTime() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The progress bars' press and release, and the tab bar's clicks during a broadcast.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Controls named in the design.
    QTabWidget* spSkinPageControl1 = nullptr;
    QWidget* spSkinTabSheet1 = nullptr;
    QWidget* spSkinPanelSys = nullptr;
    QLabel* LabelOEM = nullptr;
    QLabel* LabelCurrTime = nullptr;
    QLabel* LabelCurrDate = nullptr;
    QLabel* LabelServerWarning = nullptr; // shown while the schedule's server is away
    QLabel* LabelDayRule = nullptr;       // today's day rule of the timed players, if any
    QLabel* LabelOperator = nullptr;      // the operator signed in, and the lock
    QLabel* LabelCloseTime = nullptr;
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
    // The all-call list's up, down, normal, cycle and breakpoint buttons.
    QAbstractButton* m_allCallButtons[5] = {};

    // The players' controls bound to the core (MainUnitWiring.cpp).
    void WirePlayback();
    // The all-call page bound to the core (MainUnitAllCall.cpp).
    void WireAllCall();
    // A player's panel, menus' checks and all-call tick from the core.
    void ShowPlayer(int player);
    void ShowEventList(int player);
    // The all-call page from the core.
    void ShowBroadcast();
    void ShowScheduleUnreadable(bool fromClock);
    void PageChanged(int index);
    void RefusePageChange();
    void FormCreate();
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildPlayerMenus();
    void BuildAllCallPage();
    void WireSlot(int player);
    void WirePlaylists();
    void FormShow();
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption, int tag = 0);

    TConsoleCore* const m_core;
    TKeyBlocking m_keyBlocking;
    std::unique_ptr<TPlayerPanel> m_slots[PlayerCount];
    bool m_shown = false;
    QPointer<TLocalMessageServer> m_server;
    TPlaylists* m_playlists = nullptr;
    TSignIn* m_signIn = nullptr;
    TToolPlugins* m_tools = nullptr;
    int m_page = 0; // the page kept while a broadcast runs
};
