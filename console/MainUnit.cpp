/*
 * Builds the console's main window in code (menus, tool bar, status bar, the all-call page and the
 * player panels) and hands the controls to helpers for playlists, sign-in and tool plugins. The
 * constructor runs FormCreate once, and the first showEvent runs FormShow, which starts the core,
 * applies sign-in rights and starts the one-shot login timer. Many controls carry a "Tag" property
 * that handlers read back to pick a player, list or operation. For example, PopupMenuOP's Tag
 * holds the list the menu was last dropped for. Closing is refused while the lock is checked;
 * otherwise FormClosing stops the core and frees audio.
 */
#include "MainUnit.h"

#include "AboutUnit.h"
#include "Clock.h"
#include "CommUtils.h"
#include "ConfigFile.h"
#include "ConsoleApp.h"
#include "ConsoleCore.h"
#include "ConsoleLog.h"
#include "Controls.h"
#include "DesignerCall.h"
#include "HelpMenu.h"
#include "LEDMeter.h"
#include "LocalMessaging.h"
#include "MsgBox.h"
#include "PlayLog.h"
#include "PlayerPanel.h"
#include "PlayerTexts.h"
#include "Playlists.h"
#include "Readout.h"
#include "SettingsCall.h"
#include "SignIn.h"
#include "Skins.h"
#include "SystemIntegration.h"
#include "ToolPlugins.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

// For example, a 1920×1080 screen gives (560, 240) and an 800×600 screen gives (0, 0). The 800 and
// 600 match the fixed window size set in FormCreate.
QPoint MainWindowPlacement(const QSize& screen)
{
    if (screen.width() <= 800)
        return {0, 0};
    return {(screen.width() - 800) / 2, (screen.height() - 600) / 2};
}

// m_core must be set before FormCreate, which reads the core's settings, user, players and lists.
TCardMainForm::TCardMainForm(TConsoleCore& core, QWidget* parent)
    : QMainWindow(parent), m_core(&core)
{
    setObjectName("CardMainForm");
    FormCreate();
}

TCardMainForm::~TCardMainForm() = default;

// The tag defaults to 0. Handlers read it back as "Tag": for ID_POP_ADD..ID_POP_SetNormal, tags 1
// to 5 are passed to TPlaylists::MenuAction as the operation.
QAction* TCardMainForm::addItem(QMenu* menu, const QString& name, const QString& caption, int tag)
{
    auto* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setProperty("Tag", tag);
    return action;
}

// Must run before BuildToolBar, whose buttons trigger ID_SET_MINTRAY, ID_SET_DESIGN,
// ID_SET_OPTIONS and ID_SET_Lock. It must also run before BuildPlayerMenus, which fills
// ID_ACT_PLAY_Menu, ID_ACT_STOP_Menu, PopupMenuRun and PopupMenuStop.
void TCardMainForm::BuildMenus()
{
    MenuAct = menuBar()->addMenu("操作(&F)");
    MenuAct->setObjectName("MenuAct");
    // Run and stop are submenus. Their menuAction carries the name and the tags 1 and 2, so each
    // can be handed to sign-in as a plain action.
    ID_ACT_PLAY_Menu = MenuAct->addMenu("定时启动");
    ID_ACT_PLAY = ID_ACT_PLAY_Menu->menuAction();
    ID_ACT_PLAY->setObjectName("ID_ACT_PLAY");
    ID_ACT_PLAY->setProperty("Tag", 1);
    ID_ACT_STOP_Menu = MenuAct->addMenu("定时停止");
    ID_ACT_STOP = ID_ACT_STOP_Menu->menuAction();
    ID_ACT_STOP->setObjectName("ID_ACT_STOP");
    ID_ACT_STOP->setProperty("Tag", 2);
    ID_ACT_LINE01 = MenuAct->addSeparator();
    ID_ACT_LINE01->setObjectName("ID_ACT_LINE01");
    ID_ACT_LOGIN = addItem(MenuAct, "ID_ACT_LOGIN", "用户登录");
    ID_ACT_USER = addItem(MenuAct, "ID_ACT_USER", "修改用户");
    ID_ACT_LINE02 = MenuAct->addSeparator();
    ID_ACT_LINE02->setObjectName("ID_ACT_LINE02");
    ID_ACT_CLOSE = addItem(MenuAct, "ID_ACT_CLOSE", "退出");
    connect(ID_ACT_CLOSE, &QAction::triggered, this, &QWidget::close);

    MenuSet = menuBar()->addMenu("设置(&S)");
    MenuSet->setObjectName("MenuSet");
    ID_SET_DESIGN = addItem(MenuSet, "ID_SET_DESIGN", "模板设计");
    connect(ID_SET_DESIGN, &QAction::triggered, this, [this] { RunDesigner(*this); });
    ID_SET_LINE01 = MenuSet->addSeparator();
    ID_SET_LINE01->setObjectName("ID_SET_LINE01");
    ID_SET_OPTIONS = addItem(MenuSet, "ID_SET_OPTIONS", "参数设置", 7);
    connect(ID_SET_OPTIONS, &QAction::triggered, this, [this] { RunSettings(*this); });
    ID_SET_LINE02 = MenuSet->addSeparator();
    ID_SET_LINE02->setObjectName("ID_SET_LINE02");
    // The lock starts checked, so closeEvent refuses to close until the operator unlocks.
    ID_SET_Lock = addItem(MenuSet, "ID_SET_Lock", "屏幕锁定");
    ID_SET_Lock->setCheckable(true);
    ID_SET_Lock->setChecked(true);
    ID_SET_MINTRAY = addItem(MenuSet, "ID_SET_MINTRAY", "隐        藏");
    ID_SET_SKINS_Menu = MenuSet->addMenu("皮肤选择");
    ID_SET_SKINS = ID_SET_SKINS_Menu->menuAction();
    ID_SET_SKINS->setObjectName("ID_SET_SKINS");

    MenuTools = menuBar()->addMenu("工具(&T)");
    MenuTools->setObjectName("ID_TOOLS_Menu");
    ID_TOOLS = MenuTools->menuAction();
    ID_TOOLS->setObjectName("ID_TOOLS");
    ID_TOOLS->setProperty("Tag", 100);

    MenuHelp = menuBar()->addMenu("帮助(&H)");
    MenuHelp->setObjectName("MenuHelp");
    ID_HELP_Chm = addItem(MenuHelp, "ID_HELP_Chm", "帮助文件");
    ID_HELP_Line01 = MenuHelp->addSeparator();
    ID_HELP_Line01->setObjectName("ID_HELP_Line01");
    ID_HELP_SUBJECT = addItem(MenuHelp, "ID_HELP_SUBJECT", "公司主页");
    ID_HELP_TIPS = addItem(MenuHelp, "ID_HELP_TIPS", "关于版权");
    connect(ID_HELP_Chm, &QAction::triggered, this, [this] { OpenHelpFile(this); });
    connect(ID_HELP_SUBJECT, &QAction::triggered, this, [this] { OpenHomePage(this); });
    connect(ID_HELP_TIPS, &QAction::triggered, this, [this] { ShowAboutBox(this); });

    // Created empty here. BuildPlayerMenus fills them and BuildToolBar attaches them to the run
    // and stop buttons.
    PopupMenuRun = new QMenu(this);
    PopupMenuRun->setObjectName("PopupMenuRun");
    PopupMenuStop = new QMenu(this);
    PopupMenuStop->setObjectName("PopupMenuStop");

    // One popup serves every list; its own Tag is set just before each popup to say which list it
    // acts on.
    PopupMenuOP = new QMenu(this);
    PopupMenuOP->setObjectName("PopupMenuOP");
    ID_POP_ADD = addItem(PopupMenuOP, "ID_POP_ADD", "添加歌曲", 1);
    ID_POP_DEL = addItem(PopupMenuOP, "ID_POP_DEL", "删除歌曲", 2);
    ID_POP_CLEAR = addItem(PopupMenuOP, "ID_POP_CLEAR", "清除列表", 3);
    ID_POP_DIR = addItem(PopupMenuOP, "ID_POP_DIR", "添加目录", 4);
    ID_POP_SetNormal = addItem(PopupMenuOP, "ID_POP_SetNormal", "全部正常播放", 5);
    // Kept hidden. The CD-ROM entries that are used come from TPlaylists::AddCdromItems in
    // WirePlaylists.
    ID_POP_CDROM = addItem(PopupMenuOP, "ID_POP_CDROM", "装载CDROM");
    ID_POP_CDROM->setVisible(false);
}

// m = 0 fills the menu-bar submenus and m = 1 fills the tool-bar popups. Tags 0 to PlayerCount-1
// are the players, and tag PlayerCount is the uncheckable "all players" item. With two players the
// tags are 0, 1 and 2. Items are appended in tag order, so RunItems[m][player] in ShowPlayer finds
// that player's item.
void TCardMainForm::BuildPlayerMenus()
{
    QMenu* runMenus[2] = {ID_ACT_PLAY_Menu, PopupMenuRun};
    QMenu* stopMenus[2] = {ID_ACT_STOP_Menu, PopupMenuStop};
    for (int m = 0; m < 2; ++m) {
        for (int tag = 0; tag <= PlayerCount; ++tag) {
            const QString caption = tag < PlayerCount ? PlayerName(tag) : QString("所有播放器");
            QAction* run = runMenus[m]->addAction(caption);
            run->setProperty("Tag", tag);
            run->setCheckable(tag < PlayerCount);
            RunItems[m].append(run);
            QAction* stop = stopMenus[m]->addAction(caption);
            stop->setProperty("Tag", tag);
            stop->setCheckable(tag < PlayerCount);
            StopItems[m].append(stop);
        }
    }
}

// The button lambda makes an icon-only button when the text is empty. An empty hint falls back to
// the text as tooltip.
void TCardMainForm::BuildToolBar()
{
    auto* bar = addToolBar("工具栏");
    bar->setObjectName("spSkinToolBar1");
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto button = [&](const QString& name, const QString& text, const QString& hint,
                      QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(bar);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint.isEmpty() ? text : hint);
        b->setIcon(style()->standardIcon(icon));
        b->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly
                                             : Qt::ToolButtonTextBesideIcon);
        bar->addWidget(b);
        return b;
    };
    spSkinSpeedButtonExit =
        button("spSkinSpeedButtonExit", "", "系统最小化", QStyle::SP_TitleBarMinButton);
    spSkinSpeedButtonDesign =
        button("spSkinSpeedButtonDesign", "模板设计", "", QStyle::SP_FileDialogDetailedView);
    spSkinSpeedButtonParams =
        button("spSkinSpeedButtonParams", "参数设置", "", QStyle::SP_FileDialogListView);
    bar->addSeparator();
    SpeedButtonLock = button("SpeedButtonLock", "", "锁屏", QStyle::SP_DialogNoButton);
    SpeedButtonUnLock = button("SpeedButtonUnLock", "", "解锁", QStyle::SP_DialogYesButton);
    // The lock and unlock buttons are mutually exclusive and start disabled; TSignIn is handed
    // both.
    for (auto* b : {SpeedButtonLock, SpeedButtonUnLock}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setEnabled(false);
    }
    bar->addSeparator();
    MenuSpeedButtonRun = button("MenuSpeedButtonRun", "启动定时", "", QStyle::SP_MediaPlay);
    MenuSpeedButtonRun->setMenu(PopupMenuRun);
    MenuSpeedButtonRun->setPopupMode(QToolButton::InstantPopup);
    MenuSpeedButtonStop = button("MenuSpeedButtonStop", "停止定时", "", QStyle::SP_MediaStop);
    MenuSpeedButtonStop->setMenu(PopupMenuStop);
    MenuSpeedButtonStop->setPopupMode(QToolButton::InstantPopup);
    bar->addSeparator();
    LabelCloseTime = new QLabel(bar);
    LabelCloseTime->setObjectName("LabelCloseTime");
    LabelCloseTime->setToolTip("到指定时间自动关机");
    LabelCloseTime->setMinimumWidth(160);
    bar->addWidget(LabelCloseTime);

    // The hide command stays enabled for every operator, also where it is not shown.
    connect(spSkinSpeedButtonExit, &QToolButton::clicked, ID_SET_MINTRAY, &QAction::trigger);
    // Only the Exit button triggers its action unconditionally. Design and parameters act only
    // while their menu action is enabled, so rights set on the actions also gate these buttons.
    connect(spSkinSpeedButtonDesign, &QToolButton::clicked, this, [this] {
        if (ID_SET_DESIGN->isEnabled())
            ID_SET_DESIGN->trigger();
    });
    connect(spSkinSpeedButtonParams, &QToolButton::clicked, this, [this] {
        if (ID_SET_OPTIONS->isEnabled())
            ID_SET_OPTIONS->trigger();
    });
    // Either button toggles the same checkable ID_SET_Lock, the flag closeEvent checks.
    for (auto* b : {SpeedButtonLock, SpeedButtonUnLock})
        connect(b, &QToolButton::clicked, ID_SET_Lock, &QAction::trigger);
}

void TCardMainForm::BuildStatusBar()
{
    // Reuses a label it is given (the clock's TReadout) or makes a plain QLabel, then names it,
    // sets its minimum width and centres it.
    auto label = [&](const QString& name, int width, QLabel* l = nullptr) {
        if (!l)
            l = new QLabel(statusBar());
        l->setObjectName(name);
        l->setMinimumWidth(width);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    LabelOEM = label("LabelOEM", 300);
    // The clock: a new text every second.
    LabelCurrTime = label("LabelCurrTime", 90, new TReadout("00:00:00", statusBar()));
    LabelCurrDate = label("LabelCurrDate", 190);
    statusBar()->setObjectName("spSkinStatusBar1");
    statusBar()->setSizeGripEnabled(false);
    // LabelOEM stretches on the left. The permanent widgets sit on the right in the order added:
    // warning, day rule, operator, time, date.
    statusBar()->addWidget(LabelOEM, 1);
    LabelServerWarning = label("LabelServerWarning", 0);
    LabelServerWarning->setStyleSheet("color: #d00000; font-weight: bold;");
    LabelServerWarning->hide();
    statusBar()->addPermanentWidget(LabelServerWarning);
    LabelDayRule = label("LabelDayRule", 0);
    LabelDayRule->hide();
    statusBar()->addPermanentWidget(LabelDayRule);
    LabelOperator = label("LabelOperator", 0);
    statusBar()->addPermanentWidget(LabelOperator);
    statusBar()->addPermanentWidget(LabelCurrTime);
    statusBar()->addPermanentWidget(LabelCurrDate);
}

// The page widget is made without a parent and is owned only once FormCreate adds it as a tab. All
// child geometry is fixed pixel rectangles.
void TCardMainForm::BuildAllCallPage()
{
    spSkinPanelSys = new QWidget;
    spSkinPanelSys->setObjectName("spSkinPanelSys");

    auto* players = MakeControl<QGroupBox>(spSkinPanelSys, "GroupBoxPlayers", {28, 8, 240, 200});
    players->setTitle("选择播放器");
    CheckListBoxComm = MakeControl<QListWidget>(players, "CheckListBoxComm", {8, 22, 224, 130});
    spSkinCheckRadioSelectAll =
        MakeControl<QCheckBox>(players, "spSkinCheckRadioSelectAll", {8, 160, 224, 28});
    spSkinCheckRadioSelectAll->setText("    全    部    播    放");
    spSkinCheckRadioSelectAll->setToolTip("选中全部播放器");

    auto* play = MakeControl<QGroupBox>(spSkinPanelSys, "GroupBoxAllCall", {28, 214, 240, 236});
    play->setTitle("全呼广播");
    LabelCommFileName = MakeLabel(play, "LabelCommFileName", {8, 22, 200, 44}, QString());
    LabelCommFileName->setWordWrap(true);
    LabelCommDuration =
        MakeControl<TReadout>(play, "LabelCommDuration", {8, 72, 60, 20}, QStringLiteral("000:00"));
    LabelCommDuration->setText("00:00");
    LabelCommTimeLen = MakeLabel(play, "LabelCommTimeLen", {148, 72, 60, 20}, "00:00",
                                 Qt::AlignRight | Qt::AlignVCenter);
    VULeftComm = MakeControl<TLEDMeter>(play, "VULeftComm", {212, 22, 10, 107});
    VURightComm = MakeControl<TLEDMeter>(play, "VURightComm", {224, 22, 10, 107});
    spSkinButtonPlay = MakeTransportButton(play, "spSkinButtonPlay", 1, QStyle::SP_MediaPlay,
                                           "播放", {8, 140, 36, 28});
    spSkinButtonPause = MakeTransportButton(play, "spSkinButtonPause", 2, QStyle::SP_MediaPause,
                                            "暂停", {48, 140, 36, 28});
    spSkinButtonStop = MakeTransportButton(play, "spSkinButtonStop", 3, QStyle::SP_MediaStop,
                                           "停止", {88, 140, 36, 28});
    spSkinButtonPre = MakeTransportButton(play, "spSkinButtonPre", 4, QStyle::SP_MediaSkipBackward,
                                          "前一首", {128, 140, 36, 28});
    spSkinButtonNext = MakeTransportButton(play, "spSkinButtonNext", 5, QStyle::SP_MediaSkipForward,
                                           "下一首", {168, 140, 36, 28});
    ScrollBarCommVolume = MakeControl<QScrollBar>(play, "ScrollBarCommVolume", {8, 186, 224, 18});
    ScrollBarCommVolume->setOrientation(Qt::Horizontal);
    ScrollBarCommVolume->setRange(-5000, 0);
    ScrollBarCommVolume->setValue(0);
    ScrollBarCommVolume->setToolTip("音量");

    auto* listBox = MakeControl<QGroupBox>(spSkinPanelSys, "GroupBoxCommList", {280, 8, 480, 442});
    listBox->setTitle("全呼列表");
    ListViewComm = MakeControl<QTreeWidget>(listBox, "ListViewComm", {8, 22, 464, 372});
    SetupManualList(ListViewComm, 370);
    const int y = 404;
    MenuSpeedButtonOPComm =
        MakeControl<QToolButton>(listBox, "MenuSpeedButtonOPComm", {8, y, 76, 28});
    MenuSpeedButtonOPComm->setText("列表操作");
    MenuSpeedButtonOPComm->setPopupMode(QToolButton::InstantPopup);
    m_allCallButtons[0] = MakeListButton(listBox, "ButtonUpComm", 0, "上移", {88, y, 48, 28});
    m_allCallButtons[1] = MakeListButton(listBox, "ButtonDownComm", 1, "下移", {140, y, 48, 28});
    m_allCallButtons[2] = MakeListButton(listBox, "ButtonNormalComm", 0, "正常", {192, y, 62, 28});
    m_allCallButtons[3] = MakeListButton(listBox, "ButtonLoopComm", 1, "循环", {258, y, 62, 28});
    m_allCallButtons[4] = MakeListButton(listBox, "ButtonBreakComm", 2, "断点", {324, y, 62, 28});
    CheckBoxRandomComm = MakeControl<QCheckBox>(listBox, "CheckBoxRandomComm", {392, y, 86, 28});
    CheckBoxRandomComm->setText("随机播放");
}

void TCardMainForm::FormCreate()
{
    // 1. Titles.
    QGuiApplication::setApplicationDisplayName(QString());
    // An empty display name keeps Qt from appending anything to AppTitle in window titles.
    setWindowTitle(AppTitle);
    spTrayIcon1 = new QSystemTrayIcon(this);
    spTrayIcon1->setObjectName("spTrayIcon1");
    spTrayIcon1->setToolTip(AppTitle);
    spTrayIcon1->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
    // 2. Size and place.
    setFixedSize(800, 600);
    // With no primary screen (null), the window is not moved. Otherwise the offset is added to the
    // screen's own origin, which keeps it right on a secondary layout.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().topLeft() + MainWindowPlacement(screen->geometry().size()));
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    // 3. Menus that depend on the players, then the skin menu.
    BuildPlayerMenus();
    // Needs the skin submenu from BuildMenus and the settings already loaded in the core.
    BuildSkinMenu(ID_SET_SKINS_Menu, m_core->App().Settings);
    // The plugins fill MenuTools, whose action ID_TOOLS carries Tag 100.
    m_tools = new TToolPlugins(MenuTools, ID_TOOLS, this, m_core->App().User);

    spSkinPageControl1 = new QTabWidget(this);
    spSkinPageControl1->setObjectName("spSkinPageControl1");
    setCentralWidget(spSkinPageControl1);
    spSkinTabSheet1 = new QWidget;
    spSkinTabSheet1->setObjectName("spSkinTabSheet1");
    spSkinPageControl1->addTab(spSkinTabSheet1, "［播放器一二］");

    // 4. The all-call page.
    BuildAllCallPage();
    spSkinPageControl1->addTab(spSkinPanelSys, "全呼广播");

    // 5. Player 1's panel and player 2's beside it.
    for (int p = 0; p < PlayerCount; ++p)
        m_slots[p] = std::make_unique<TPlayerPanel>(p, spSkinTabSheet1);
    // Player 2's panel is placed at x 406, level with player 1's. This indexes m_slots[1], so it
    // needs at least two players.
    m_slots[1]->Panel->move(406, m_slots[0]->Panel->y());

    // 6. The lists' views and the player slots, over the core's players and lists.
    WirePlaylists();
    for (int p = 0; p < PlayerCount; ++p)
        WireSlot(p);

    // 8.
    spSkinPageControl1->setCurrentIndex(0);
    // These views and buttons name the all-call list by Tag, just as player views use their player
    // index.
    ListViewComm->setProperty("Tag", AllCallList);
    MenuSpeedButtonOPComm->setProperty("Tag", AllCallList);
    // 9.
    LabelOEM->setText(QString());
    // 10.
    LabelCurrTime->setText(TimeText(Clock::now().time()));
    LabelCurrDate->setText(DateText(Clock::now().date()));
    // 11.
    ShowCloseTime();
    // 12.
    ID_SET_MINTRAY->setVisible(!m_core->App().Settings.Params.KaveshFlag);
    m_keyBlocking.Block(m_core->App().Settings.Params.KaveshFlag);

    // A one-shot one-second timer started in FormShow; it is handed to TSignIn with the controls
    // below.
    TimerLogin = new QTimer(this);
    TimerLogin->setObjectName("TimerLogin");
    TimerLogin->setInterval(1000);
    TimerLogin->setSingleShot(true);
    // TSignInControls collects every control whose state depends on the operator's rights, so all
    // of them must be built before TSignIn is constructed.
    TSignInControls signIn;
    signIn.Window = this;
    signIn.LabelOperator = LabelOperator;
    signIn.Pages = spSkinPageControl1;
    signIn.MenuAct = MenuAct;
    signIn.MenuSet = MenuSet;
    signIn.MenuTools = MenuTools;
    signIn.ID_ACT_PLAY = ID_ACT_PLAY;
    signIn.ID_ACT_STOP = ID_ACT_STOP;
    signIn.ID_ACT_LINE01 = ID_ACT_LINE01;
    signIn.ID_ACT_LOGIN = ID_ACT_LOGIN;
    signIn.ID_ACT_USER = ID_ACT_USER;
    signIn.ID_ACT_LINE02 = ID_ACT_LINE02;
    signIn.ID_ACT_CLOSE = ID_ACT_CLOSE;
    signIn.ID_SET_DESIGN = ID_SET_DESIGN;
    signIn.ID_SET_LINE01 = ID_SET_LINE01;
    signIn.ID_SET_OPTIONS = ID_SET_OPTIONS;
    signIn.ID_SET_LINE02 = ID_SET_LINE02;
    signIn.ID_SET_Lock = ID_SET_Lock;
    signIn.ID_SET_MINTRAY = ID_SET_MINTRAY;
    signIn.ID_SET_SKINS = ID_SET_SKINS;
    signIn.spSkinSpeedButtonExit = spSkinSpeedButtonExit;
    signIn.spSkinSpeedButtonDesign = spSkinSpeedButtonDesign;
    signIn.spSkinSpeedButtonParams = spSkinSpeedButtonParams;
    signIn.SpeedButtonLock = SpeedButtonLock;
    signIn.SpeedButtonUnLock = SpeedButtonUnLock;
    signIn.MenuSpeedButtonRun = MenuSpeedButtonRun;
    signIn.MenuSpeedButtonStop = MenuSpeedButtonStop;
    signIn.spTrayIcon1 = spTrayIcon1;
    signIn.TimerLogin = TimerLogin;
    m_signIn = new TSignIn(signIn, m_core->App().User, m_core->App().Settings);

    WirePlayback();
    // 13. Each player's mode: today's schedule for the players that start timed.
    for (int p = 0; p < PlayerCount; ++p) {
        if (m_core->Info(p).TimedRunning)
            m_core->LoadTodayScheduleRetrying(p);
        ShowPlayer(p);
    }
    ShowBroadcast();
}

// Adds one checkable row per player in player order, so row p of CheckListBoxComm is player p, as
// ShowPlayer assumes.
void TCardMainForm::WireSlot(int p)
{
    TPlayerPanel& s = *m_slots[p];
    s.DeviceName->setText(QString("［%1］").arg(PlayerName(p)));
    auto* entry = new QListWidgetItem(m_core->Info(p).Title + " " + s.DeviceName->text());
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    entry->setCheckState(Qt::Unchecked);
    CheckListBoxComm->addItem(entry);
}

// Both arrays are indexed by list: the two players' lists first, then the all-call list. The
// context-menu loop uses that index as the popup's Tag.
void TCardMainForm::WirePlaylists()
{
    QTreeWidget* const views[ListCount] = {m_slots[0]->FileList, m_slots[1]->FileList,
                                           ListViewComm};
    TPlayList* const models[ListCount] = {&m_core->List(0), &m_core->List(1),
                                          &m_core->List(AllCallList)};
    m_playlists = new TPlaylists(views, models, this, this);

    // The list-operations menu works on the list whose button or view dropped it.
    auto dropMenuFrom = [this](QToolButton* button, int list) {
        button->setPopupMode(QToolButton::InstantPopup);
        connect(button, &QToolButton::pressed, this, [this, button, list] {
            PopupMenuOP->setProperty("Tag", list);
            PopupMenuOP->popup(button->mapToGlobal(QPoint(0, button->height())));
            button->setDown(false);
        });
    };
    for (int p = 0; p < PlayerCount; ++p)
        dropMenuFrom(m_slots[p]->ListMenu, p);
    dropMenuFrom(MenuSpeedButtonOPComm, AllCallList);
    for (int list = 0; list < ListCount; ++list) {
        QTreeWidget* view = views[list];
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view, list](QPoint at) {
            PopupMenuOP->setProperty("Tag", list);
            PopupMenuOP->popup(view->viewport()->mapToGlobal(at));
        });
    }
    // Each item passes its own Tag (1 to 5) as the operation and the popup's Tag as the list, read
    // at trigger time.
    for (QAction* item : {ID_POP_ADD, ID_POP_DEL, ID_POP_CLEAR, ID_POP_DIR, ID_POP_SetNormal})
        connect(item, &QAction::triggered, this, [this, item] {
            m_playlists->MenuAction(item->property("Tag").toInt(),
                                    PopupMenuOP->property("Tag").toInt());
        });
    // The lambda reads the Tag when called, so CD-ROM entries act on the list the popup was last
    // opened for.
    m_playlists->AddCdromItems(PopupMenuOP,
                               [this] { return PopupMenuOP->property("Tag").toInt(); });

    for (int p = 0; p < PlayerCount; ++p) {
        const TPlayerPanel& panel = *m_slots[p];
        m_playlists->WireButtons(p, panel.Up, panel.Down, panel.Normal, panel.Loop, panel.Break);
    }
    m_playlists->WireButtons(AllCallList, m_allCallButtons[0], m_allCallButtons[1],
                             m_allCallButtons[2], m_allCallButtons[3], m_allCallButtons[4]);
}

// Redraws the whole panel from the core, so it can be called after any change. item(player)
// returns null when no such row exists, and that case is skipped.
void TCardMainForm::ShowPlayer(int player)
{
    const TPlayerState& state = m_core->Player(player);
    const TPlayerInformation& info = state.Info;
    TPlayerPanel& slot = *m_slots[player];
    slot.FileName->setText(PlayerCaption(state));
    slot.Duration->setText(MinSecText(state.ElapsedMs));
    slot.TimeLen->setText(MinSecText(state.LengthMs));
    slot.Repeat->setText(RepeatText(state.Repeat));
    slot.Volume->setValue(state.Volume);
    slot.Random->setChecked(state.Random);
    if (auto* item = CheckListBoxComm->item(player)) {
        item->setText(info.Title + " " + slot.DeviceName->text());
        item->setCheckState(state.AllCallTick ? Qt::Checked : Qt::Unchecked);
    }
    // Caption of the panel: Title, plus the template type in timed mode.
    QString caption = info.Title;
    // In timed mode the caption becomes, for example, "Title[name]". An unknown ModuleType gets an
    // empty name from value(), giving "Title[]".
    if (info.TimedRunning)
        caption += QString("[%1]").arg(TemplateTypeNames.value(info.ModuleType));
    slot.Panel->setTitle(caption);
    ShowTimedState(slot.TimedState, info.TimedRunning);
    // Notebook page 0 is shown in timed mode and page 1 otherwise.
    slot.Notebook->setCurrentIndex(info.TimedRunning ? 0 : 1);
    // Both copies of the run and stop items (menu bar and tool-bar popup) show the same check: run
    // checked while timed, stop checked otherwise.
    for (int m = 0; m < 2; ++m) {
        RunItems[m][player]->setChecked(info.TimedRunning);
        StopItems[m][player]->setChecked(!info.TimedRunning);
    }
}

// Rebuilds the list from the core's events, one row each: start, end, name, ID, play mode as a
// number, volume. The rows are added in one call after clearing.
void TCardMainForm::ShowEventList(int player)
{
    QTreeWidget* list = m_slots[player]->EventList;
    list->clear();
    QList<QTreeWidgetItem*> items;
    for (const TScheduledEvent& e : m_core->Player(player).Events)
        items.append(
            new QTreeWidgetItem({TimeText(e.StartTime), TimeText(e.EndTime), e.EventName, e.EventID,
                                 QString::number(int(e.PlayMode)), QString::number(e.Volume)}));
    list->addTopLevelItems(items);
}

QGroupBox* TCardMainForm::Panel(int index) const
{
    return m_slots[index]->Panel;
}

void TCardMainForm::SetAllCallTick(int player, bool ticked)
{
    m_core->SetAllCallTick(player, ticked);
}

bool TCardMainForm::AllCallTicked(int player) const
{
    return m_core->Player(player).AllCallTick;
}

// m_shown makes FormShow run only on the first show. Later shows, such as from the tray, skip it.
void TCardMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// The remembered skin is applied first, then the core starts, then rights are applied and the
// login timer starts. Tag 1 marks the window as shown.
void TCardMainForm::FormShow()
{
    setWindowTitle(AppTitle);
    ApplyRememberedSkin(m_core->App().Settings);
    m_core->Start();
    m_signIn->ApplyRights(false);
    TimerLogin->start();
    setProperty("Tag", 1);
}

// The lock check comes first, so a locked program never asks the question. The exit is logged only
// after the operator answers Yes.
void TCardMainForm::closeEvent(QCloseEvent* event)
{
    if (ID_SET_Lock->isChecked()) {
        ShowMessageBox(this, windowTitle(), MsgIcon::Information,
                       "程序已经锁定,请解锁后才能退出！");
        event->ignore();
        return;
    }
    if (ShowMessageBox(this, windowTitle(), MsgIcon::Question, "是否要退出Velmoran程序？",
                       MsgButtons::YesNo) != MsgAnswer::Yes) {
        event->ignore();
        return;
    }
    PlayLog::ProgramExit();
    FormClosing();
    event->accept();
}

// Companions are told of the exit before the core stops. The key block is lifted before the window
// hides, and audio is freed after the core and timer stop.
void TCardMainForm::FormClosing()
{
    BroadcastProgramExit();
    m_keyBlocking.Block(false);
    m_tools->Clear();
    m_core->Stop();
    TimerLogin->stop();
    m_core->FreeAudio();
    hide();
}

// m_server is a QPointer, so a destroyed server reads as null and nothing is sent.
void TCardMainForm::BroadcastProgramExit()
{
    if (m_server)
        m_server->broadcast({LocalMessaging::KindProgramExit, 0, {}});
}

// With CloseFlag off, the label is emptied rather than hidden.
void TCardMainForm::ShowCloseTime()
{
    const TParamInfo& params = m_core->App().Settings.Params;
    LabelCloseTime->setText(params.CloseFlag ? QString("关机时间：%1").arg(params.CloseTime)
                                             : QString());
}

// Each call with a non-null server adds one more connection to HandleFrame.
void TCardMainForm::SetMessageServer(TLocalMessageServer* server)
{
    m_server = server;
    if (server)
        connect(server, &TLocalMessageServer::frameReceived, this, &TCardMainForm::HandleFrame);
}

// Frames of any other kind are ignored. A show request goes through the same handler as a double
// click on the tray icon.
void TCardMainForm::HandleFrame(const LocalMessaging::Frame& frame)
{
    if (frame.kind == LocalMessaging::KindCopyData)
        m_core->CopyData(frame.wParam, LocalMessaging::copyDataPath(frame));
    else if (frame.kind == LocalMessaging::KindShowWindow) {
        qCInfo(kvConsole) << "a second start of the console: the window is shown";
        m_signIn->spTrayIcon1DblClick();
    }
}
