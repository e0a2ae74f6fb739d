#include "MainUnit.h"

#include "AboutUnit.h"
#include "Clock.h"
#include "CommUtils.h"
#include "ConfigFile.h"
#include "ConsoleCore.h"
#include "ConsoleLog.h"
#include "Controls.h"
#include "DesignerCall.h"
#include "DupComps.h"
#include "HelpMenu.h"
#include "LEDMeter.h"
#include "LocalMessaging.h"
#include "MsgBox.h"
#include "PlayerPanel.h"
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

QPoint MainWindowPlacement(const QSize& screen)
{
    if (screen.width() <= 800)
        return {0, 0};
    return {(screen.width() - 800) / 2, (screen.height() - 600) / 2};
}

TCardMainForm::TCardMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("CardMainForm");
    FormCreate();
}

TCardMainForm::~TCardMainForm()
{
    // The channels stop before the window's controls go.
    delete m_core;
    m_core = nullptr;
}

QAction* TCardMainForm::addItem(QMenu* menu, const QString& name, const QString& caption, int tag)
{
    auto* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setProperty("Tag", tag);
    return action;
}

void TCardMainForm::BuildMenus()
{
    MenuAct = menuBar()->addMenu("操作(&F)");
    MenuAct->setObjectName("MenuAct");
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
    connect(ID_HELP_Chm, &QAction::triggered, this, [] { OpenHelpFile(); });
    connect(ID_HELP_SUBJECT, &QAction::triggered, this, [] { OpenHomePage(); });
    connect(ID_HELP_TIPS, &QAction::triggered, this, [this] { ShowAboutBox(this); });

    PopupMenuRun = new QMenu(this);
    PopupMenuRun->setObjectName("PopupMenuRun");
    PopupMenuStop = new QMenu(this);
    PopupMenuStop->setObjectName("PopupMenuStop");

    PopupMenuOP = new QMenu(this);
    PopupMenuOP->setObjectName("PopupMenuOP");
    ID_POP_ADD = addItem(PopupMenuOP, "ID_POP_ADD", "添加歌曲", 1);
    ID_POP_DEL = addItem(PopupMenuOP, "ID_POP_DEL", "删除歌曲", 2);
    ID_POP_CLEAR = addItem(PopupMenuOP, "ID_POP_CLEAR", "清除列表", 3);
    ID_POP_DIR = addItem(PopupMenuOP, "ID_POP_DIR", "添加目录", 4);
    ID_POP_SetNormal = addItem(PopupMenuOP, "ID_POP_SetNormal", "全部正常播放", 5);
    ID_POP_CDROM = addItem(PopupMenuOP, "ID_POP_CDROM", "装载CDROM");
    ID_POP_CDROM->setVisible(false);
}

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
    connect(spSkinSpeedButtonDesign, &QToolButton::clicked, this, [this] {
        if (ID_SET_DESIGN->isEnabled())
            ID_SET_DESIGN->trigger();
    });
    connect(spSkinSpeedButtonParams, &QToolButton::clicked, this, [this] {
        if (ID_SET_OPTIONS->isEnabled())
            ID_SET_OPTIONS->trigger();
    });
    for (auto* b : {SpeedButtonLock, SpeedButtonUnLock})
        connect(b, &QToolButton::clicked, ID_SET_Lock, &QAction::trigger);
}

void TCardMainForm::BuildStatusBar()
{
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
    statusBar()->addWidget(LabelOEM, 1);
    LabelServerWarning = label("LabelServerWarning", 0);
    LabelServerWarning->setStyleSheet("color: #d00000; font-weight: bold;");
    LabelServerWarning->hide();
    statusBar()->addPermanentWidget(LabelServerWarning);
    statusBar()->addPermanentWidget(LabelCurrTime);
    statusBar()->addPermanentWidget(LabelCurrDate);
}

void TCardMainForm::BuildAllCallPage()
{
    spSkinPanelSys = new QWidget;
    spSkinPanelSys->setObjectName("spSkinPanelSys");
    QWidget* const owner = this;

    auto* players =
        MakeControl<QGroupBox>(owner, spSkinPanelSys, "GroupBoxPlayers", {28, 8, 240, 200});
    players->setTitle("选择播放器");
    CheckListBoxComm =
        MakeControl<QListWidget>(owner, players, "CheckListBoxComm", {8, 22, 224, 130});
    spSkinCheckRadioSelectAll =
        MakeControl<QCheckBox>(owner, players, "spSkinCheckRadioSelectAll", {8, 160, 224, 28});
    spSkinCheckRadioSelectAll->setText("    全    部    播    放");
    spSkinCheckRadioSelectAll->setToolTip("选中全部播放器");

    auto* play =
        MakeControl<QGroupBox>(owner, spSkinPanelSys, "GroupBoxAllCall", {28, 214, 240, 236});
    play->setTitle("全呼广播");
    LabelCommFileName = MakeLabel(owner, play, "LabelCommFileName", {8, 22, 200, 44}, QString());
    LabelCommFileName->setWordWrap(true);
    LabelCommDuration = MakeControl<TReadout>(owner, play, "LabelCommDuration", {8, 72, 60, 20},
                                              QStringLiteral("000:00"));
    LabelCommDuration->setText("00:00");
    LabelCommTimeLen = MakeLabel(owner, play, "LabelCommTimeLen", {148, 72, 60, 20}, "00:00",
                                 Qt::AlignRight | Qt::AlignVCenter);
    VULeftComm = MakeControl<TLEDMeter>(owner, play, "VULeftComm", {212, 22, 10, 107});
    VURightComm = MakeControl<TLEDMeter>(owner, play, "VURightComm", {224, 22, 10, 107});
    spSkinButtonPlay = MakeTransportButton(owner, play, "spSkinButtonPlay", 1, QStyle::SP_MediaPlay,
                                           "播放", {8, 140, 36, 28});
    spSkinButtonPause = MakeTransportButton(owner, play, "spSkinButtonPause", 2,
                                            QStyle::SP_MediaPause, "暂停", {48, 140, 36, 28});
    spSkinButtonStop = MakeTransportButton(owner, play, "spSkinButtonStop", 3, QStyle::SP_MediaStop,
                                           "停止", {88, 140, 36, 28});
    spSkinButtonPre =
        MakeTransportButton(owner, play, "spSkinButtonPre", 4, QStyle::SP_MediaSkipBackward,
                            "前一首", {128, 140, 36, 28});
    spSkinButtonNext =
        MakeTransportButton(owner, play, "spSkinButtonNext", 5, QStyle::SP_MediaSkipForward,
                            "下一首", {168, 140, 36, 28});
    ScrollBarCommVolume =
        MakeControl<QScrollBar>(owner, play, "ScrollBarCommVolume", {8, 186, 224, 18});
    ScrollBarCommVolume->setOrientation(Qt::Horizontal);
    ScrollBarCommVolume->setRange(-5000, 0);
    ScrollBarCommVolume->setValue(0);
    ScrollBarCommVolume->setToolTip("音量");

    auto* listBox =
        MakeControl<QGroupBox>(owner, spSkinPanelSys, "GroupBoxCommList", {280, 8, 480, 442});
    listBox->setTitle("全呼列表");
    ListViewComm = MakeControl<QTreeWidget>(owner, listBox, "ListViewComm", {8, 22, 464, 372});
    SetupManualList(ListViewComm, 370);
    const int y = 404;
    MenuSpeedButtonOPComm =
        MakeControl<QToolButton>(owner, listBox, "MenuSpeedButtonOPComm", {8, y, 72, 28});
    MenuSpeedButtonOPComm->setText("列表操作");
    MenuSpeedButtonOPComm->setPopupMode(QToolButton::InstantPopup);
    MakeListButton(owner, listBox, "ButtonUpComm", 0, "上移", {88, y, 48, 28});
    MakeListButton(owner, listBox, "ButtonDownComm", 1, "下移", {140, y, 48, 28});
    MakeListButton(owner, listBox, "ButtonNormalComm", 0, "正常", {192, y, 62, 28});
    MakeListButton(owner, listBox, "ButtonLoopComm", 1, "循环", {258, y, 62, 28});
    MakeListButton(owner, listBox, "ButtonBreakComm", 2, "断点", {324, y, 62, 28});
    CheckBoxRandomComm =
        MakeControl<QCheckBox>(owner, listBox, "CheckBoxRandomComm", {392, y, 86, 28});
    CheckBoxRandomComm->setText("随机播放");
}

void TCardMainForm::FormCreate()
{
    // 1. Titles.
    QGuiApplication::setApplicationDisplayName(QString());
    setWindowTitle(AppTitle);
    spTrayIcon1 = new QSystemTrayIcon(this);
    spTrayIcon1->setObjectName("spTrayIcon1");
    spTrayIcon1->setToolTip(AppTitle);
    spTrayIcon1->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
    // 2. Size and place.
    setFixedSize(800, 600);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().topLeft() + MainWindowPlacement(screen->geometry().size()));
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    // 3. Menus that depend on the players, then the skin menu.
    BuildPlayerMenus();
    BuildSkinMenu(ID_SET_SKINS_Menu);
    new TToolPlugins(MenuTools, ID_TOOLS, this);

    spSkinPageControl1 = new QTabWidget(this);
    spSkinPageControl1->setObjectName("spSkinPageControl1");
    setCentralWidget(spSkinPageControl1);
    spSkinTabSheet1 = new QWidget;
    spSkinTabSheet1->setObjectName("spSkinTabSheet1");
    spSkinPageControl1->addTab(spSkinTabSheet1, "［播放器一二］");

    // 4. The all-call page.
    BuildAllCallPage();
    spSkinPageControl1->addTab(spSkinPanelSys, "全呼广播");

    // 5. Player 1's panel and its copy for player 2, built by the same function.
    m_panels[0] = PlayerPanel::Build(this, spSkinTabSheet1);
    m_panels[1] = PlayerPanel::Build(this, spSkinTabSheet1);
    m_panels[1]->move(406, m_panels[0]->y());

    // 6. The core: the cards, the players with their lists, the all-call list.
    m_core = new TConsoleCore(this);
    // 7. The lists' views and the player slots.
    WirePlaylists();
    for (int k = 1; k <= PlayerCount; ++k)
        WireSlot(k);

    // 8.
    spSkinPageControl1->setCurrentIndex(0);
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
    ID_SET_MINTRAY->setVisible(!ParamInfo.KaveshFlag);
    BlockSystemKeys(ParamInfo.KaveshFlag);

    TimerLogin = new QTimer(this);
    TimerLogin->setObjectName("TimerLogin");
    TimerLogin->setInterval(1000);
    TimerLogin->setSingleShot(true);
    new TSignIn(*this);

    WirePlayback();
    // 13. Each player's mode: today's schedule for the players that start timed.
    for (int p = 0; p < PlayerCount; ++p) {
        if (m_core->Info(p).TimedRunning)
            m_core->LoadTodayScheduleRetrying(p);
        ShowPlayer(p);
    }
    ShowBroadcast();
}

void TCardMainForm::WireSlot(int k)
{
    const int p = k - 1;
    const QString suffix = k == 1 ? "1" : "11";
    auto find = [&](const QString& base) -> QWidget* {
        auto* w = findChild<QWidget*>(base + suffix);
        Q_ASSERT_X(w, "WireSlot", qPrintable(base + suffix));
        return w;
    };
    TPlayerSlot& s = m_slots[p];
    s.FileName = qobject_cast<QLabel*>(find("LabelFileName"));
    s.Duration = qobject_cast<QLabel*>(find("LabelDuration"));
    s.TimeLen = qobject_cast<QLabel*>(find("LabelTimeLen"));
    s.Repeat = qobject_cast<QLabel*>(find("LabelRepeat"));
    s.DeviceName = qobject_cast<QLabel*>(find("LabelDeviceName"));
    s.SoundWarning = qobject_cast<QLabel*>(find("LabelSoundWarning"));
    s.Random = qobject_cast<QCheckBox*>(find("CheckBoxRandom"));
    s.VULeft = qobject_cast<TLEDMeter*>(find("VULeft"));
    s.VURight = qobject_cast<TLEDMeter*>(find("VURight"));
    s.Panel = qobject_cast<QGroupBox*>(find("PlayerPanel"));
    s.Notebook = qobject_cast<QStackedWidget*>(find("Notebook"));
    s.EventList = qobject_cast<QTreeWidget*>(find("ListView"));
    s.FileList = qobject_cast<QTreeWidget*>(find("FileListView"));
    s.TrackBarPos = qobject_cast<QSlider*>(find("TrackBarPos"));
    s.Volume = qobject_cast<QScrollBar*>(find("ScrollBarVolume"));

    for (QWidget* w : {find("MenuSpeedButtonOP"), static_cast<QWidget*>(s.Random),
                       static_cast<QWidget*>(s.Notebook), static_cast<QWidget*>(s.EventList),
                       static_cast<QWidget*>(s.FileList), static_cast<QWidget*>(s.Volume),
                       static_cast<QWidget*>(s.TrackBarPos), static_cast<QWidget*>(s.Panel)})
        w->setProperty("Tag", p);

    s.DeviceName->setText(QString("［%1］").arg(PlayerName(p)));
    auto* entry = new QListWidgetItem(m_core->Info(p).Title + " " + s.DeviceName->text());
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    entry->setCheckState(Qt::Unchecked);
    CheckListBoxComm->addItem(entry);
}

void TCardMainForm::WirePlaylists()
{
    QTreeWidget* const views[ListCount] = {findChild<QTreeWidget*>("FileListView1"),
                                           findChild<QTreeWidget*>("FileListView11"), ListViewComm};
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
    dropMenuFrom(findChild<QToolButton*>("MenuSpeedButtonOP1"), 0);
    dropMenuFrom(findChild<QToolButton*>("MenuSpeedButtonOP11"), 1);
    dropMenuFrom(MenuSpeedButtonOPComm, AllCallList);
    for (int list = 0; list < ListCount; ++list) {
        QTreeWidget* view = views[list];
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view, list](QPoint at) {
            PopupMenuOP->setProperty("Tag", list);
            PopupMenuOP->popup(view->viewport()->mapToGlobal(at));
        });
    }
    for (QAction* item : {ID_POP_ADD, ID_POP_DEL, ID_POP_CLEAR, ID_POP_DIR, ID_POP_SetNormal})
        connect(item, &QAction::triggered, this, [this, item] {
            m_playlists->MenuAction(item->property("Tag").toInt(),
                                    PopupMenuOP->property("Tag").toInt());
        });
    m_playlists->AddCdromItems(PopupMenuOP,
                               [this] { return PopupMenuOP->property("Tag").toInt(); });

    const char* const suffixes[ListCount] = {"", "1", "Comm"};
    for (int list = 0; list < ListCount; ++list) {
        auto button = [&](const char* base) {
            return findChild<QAbstractButton*>(QString(base) + suffixes[list]);
        };
        m_playlists->WireButtons(list, button("ButtonUp"), button("ButtonDown"),
                                 button("ButtonNormal"), button("ButtonLoop"),
                                 button("ButtonBreak"));
    }
}

void TCardMainForm::ShowPlayer(int player)
{
    const TPlayerState& state = m_core->Player(player);
    const TPlayerInformation& info = state.Info;
    TPlayerSlot& slot = m_slots[player];
    slot.FileName->setText(state.Caption);
    slot.Duration->setText(state.Elapsed);
    slot.TimeLen->setText(state.Length);
    slot.Repeat->setText(QString::asprintf("播放次数:%.2d", state.Repeat));
    slot.Volume->setValue(state.Volume);
    slot.Random->setChecked(state.Random);
    if (auto* item = CheckListBoxComm->item(player)) {
        item->setText(info.Title + " " + slot.DeviceName->text());
        item->setCheckState(state.AllCallTick ? Qt::Checked : Qt::Unchecked);
    }
    // Caption of the panel: Title, plus the template type in timed mode.
    QString caption = info.Title;
    if (info.TimedRunning)
        caption += QString("[%1]").arg(TemplateTypeNames.value(info.ModuleType));
    slot.Panel->setTitle(caption);
    slot.Notebook->setCurrentIndex(info.TimedRunning ? 0 : 1);
    for (int m = 0; m < 2; ++m) {
        RunItems[m][player]->setChecked(info.TimedRunning);
        StopItems[m][player]->setChecked(!info.TimedRunning);
    }
}

void TCardMainForm::ShowEventList(int player)
{
    QTreeWidget* list = m_slots[player].EventList;
    list->clear();
    QList<QTreeWidgetItem*> items;
    for (const TScheduledEvent& e : m_core->Player(player).Events)
        items.append(
            new QTreeWidgetItem({TimeText(e.StartTime), TimeText(e.EndTime), e.EventName, e.EventID,
                                 QString::number(int(e.PlayMode)), QString::number(e.Volume)}));
    list->addTopLevelItems(items);
}

void TCardMainForm::SetAllCallTick(int player, bool ticked)
{
    m_core->SetAllCallTick(player, ticked);
}

bool TCardMainForm::AllCallTicked(int player) const
{
    return m_core->Player(player).AllCallTick;
}

void TCardMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TCardMainForm::FormShow()
{
    setWindowTitle(AppTitle);
    ApplyRememberedSkin();
    m_core->Start();
    findChild<TSignIn*>()->ApplyRights(false);
    TimerLogin->start();
    setProperty("Tag", 1);
}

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
    FormClosing();
    event->accept();
}

void TCardMainForm::FormClosing()
{
    BroadcastProgramExit();
    BlockSystemKeys(false);
    if (auto* tools = findChild<TToolPlugins*>())
        tools->Clear();
    m_core->Stop();
    TimerLogin->stop();
    m_core->FreeAudio();
    hide();
}

void TCardMainForm::BroadcastProgramExit()
{
    if (m_server)
        m_server->broadcast({LocalMessaging::KindProgramExit, 0, {}});
}

void TCardMainForm::ShowCloseTime()
{
    LabelCloseTime->setText(ParamInfo.CloseFlag ? QString("关机时间：%1").arg(ParamInfo.CloseTime)
                                                : QString());
}

void TCardMainForm::SetMessageServer(TLocalMessageServer* server)
{
    m_server = server;
    if (server)
        connect(server, &TLocalMessageServer::frameReceived, this, &TCardMainForm::HandleFrame);
}

void TCardMainForm::HandleFrame(const LocalMessaging::Frame& frame)
{
    if (frame.kind == LocalMessaging::KindCopyData)
        m_core->CopyData(frame.wParam, LocalMessaging::copyDataPath(frame));
    else if (frame.kind == LocalMessaging::KindShowWindow) {
        qCInfo(kvConsole) << "a second start of the console: the window is shown";
        findChild<TSignIn*>()->spTrayIcon1DblClick();
    }
}
