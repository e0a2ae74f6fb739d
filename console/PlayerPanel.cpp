/*
 * Builds one player's panel on the parent, with both players placed at the same rectangle. The
 * panel holds labels, meters, a 0..1000 position bar, five transport buttons, a -5000..0 volume
 * bar, and a stack with an event list page and a manual list page. Two rows of list and mode
 * buttons sit under the lists. Each control's name comes from name(), which keeps the first
 * player's names and appends "1" for the second. The player number is stored as the "Tag" property
 * on the controls whose handlers need it. SetupManualList and ShowTimedState are shared helpers
 * for list setup and the timed-state label.
 */
#include "PlayerPanel.h"

#include "Controls.h"
#include "LEDMeter.h"
#include "Readout.h"
#include "TrackBar.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

void SetupManualList(QTreeWidget* list, int fileColumnWidth)
{
    // Four columns, the last hidden. The panel passes 232 for the file column, and other callers
    // get 262 by default.
    list->setColumnCount(4);
    list->setHeaderLabels({"文件名", "时间", "图标", QString()});
    list->setColumnWidth(0, fileColumnWidth);
    list->setColumnWidth(1, 60);
    list->setColumnWidth(2, 17);
    list->setColumnHidden(3, true);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    list->header()->setStretchLastSection(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ShowTimedState(QLabel* label, bool timed)
{
    const QString text = timed ? QStringLiteral("定时运行") : QStringLiteral("定时已停止");
    // An unchanged state returns early, so repeated redraws do not reapply the style sheet.
    if (label->text() == text)
        return;
    label->setText(text);
    // Its own colours, so that every skin shows the state alike.
    label->setStyleSheet(QStringLiteral("QLabel { color: #ffffff; background-color: %1; "
                                        "border-radius: 3px; font-weight: bold; }")
                             .arg(timed ? "#1e7d34" : "#b06000"));
}

QString TPlayerPanel::name(const char* first) const
{
    // Player 0 keeps the name, while player 1 gets "1" appended. "LabelFileName1" becomes
    // "LabelFileName11", and "ButtonUp" becomes "ButtonUp1".
    return m_player == 0 ? QString(first) : QString(first) + u'1';
}

TPlayerPanel::TPlayerPanel(int player, QWidget* parent) : m_player(player)
{
    Panel = MakeControl<QGroupBox>(parent, name("PlayerPanel1"), QRect(28, 8, 345, 450));

    DeviceName = MakeLabel(Panel, name("LabelDeviceName1"), QRect(10, 20, 88, 20), QString());
    // Whether the player follows its schedule, where the operator looks first: a player
    // that is not in timed mode plays no event.
    TimedState = MakeLabel(Panel, name("LabelTimedState1"), QRect(100, 20, 84, 20), QString(),
                           Qt::AlignCenter);
    // The tooltip tells the operator the two ways into timed mode: the menu or toolbar start, and
    // automatic start from the settings.
    TimedState->setToolTip("定时启动：操作菜单“定时启动”或工具栏“启动定时”；"
                           "开机即定时：参数设置中把启动方式设为“自动启动”");
    Repeat = MakeLabel(Panel, name("LabelRepeat1"), QRect(186, 20, 110, 20), "播放次数:00",
                       Qt::AlignRight | Qt::AlignVCenter);
    FileName = MakeLabel(Panel, name("LabelFileName1"), QRect(10, 42, 286, 22), QString());
    // The play position: a new text every second.
    Duration = MakeControl<TReadout>(Panel, name("LabelDuration1"), QRect(10, 66, 60, 20),
                                     QStringLiteral("000:00"));
    // The readout is made with a three-digit minute text, then shows "00:00" as an idle player
    // does.
    Duration->setText("00:00");
    TimeLen = MakeLabel(Panel, name("LabelTimeLen1"), QRect(236, 66, 60, 20), "00:00",
                        Qt::AlignRight | Qt::AlignVCenter);
    // Shown only while the player cannot sound: no sound server, or its card is gone.
    SoundWarning = MakeLabel(Panel, name("LabelSoundWarning1"), QRect(72, 66, 162, 20), QString(),
                             Qt::AlignCenter);
    SoundWarning->setStyleSheet("color: #d00000; font-weight: bold;");
    SoundWarning->hide();

    VULeft = MakeControl<TLEDMeter>(Panel, name("VULeft1"), QRect(309, 20, 10, 110));
    VURight = MakeControl<TLEDMeter>(Panel, name("VURight1"), QRect(323, 20, 10, 110));

    TrackBarPos = MakeControl<TTrackBar>(Panel, name("TrackBarPos1"), QRect(6, 88, 294, 20));
    TrackBarPos->setOrientation(Qt::Horizontal);
    // Permille, matching the core's progress signal and the seek arithmetic in the window's event
    // filter.
    TrackBarPos->setRange(0, 1000);
    TrackBarPos->setValue(0);
    // Without focus, keys cannot move the bar, so it moves only by the mouse or by progress.
    TrackBarPos->setFocusPolicy(Qt::NoFocus);

    // The numbers 1 to 5 are the buttons' Tags, in transport order.
    Play = MakeTransportButton(Panel, name("ButtonPlay1"), 1, QStyle::SP_MediaPlay, "播放",
                               QRect(10, 112, 36, 26));
    Pause = MakeTransportButton(Panel, name("ButtonPause1"), 2, QStyle::SP_MediaPause, "暂停",
                                QRect(48, 112, 36, 26));
    Stop = MakeTransportButton(Panel, name("ButtonStop1"), 3, QStyle::SP_MediaStop, "停止",
                               QRect(86, 112, 36, 26));
    Previous = MakeTransportButton(Panel, name("ButtonPre1"), 4, QStyle::SP_MediaSkipBackward,
                                   "前一首", QRect(124, 112, 36, 26));
    Next = MakeTransportButton(Panel, name("ButtonNext1"), 5, QStyle::SP_MediaSkipForward, "下一首",
                               QRect(162, 112, 36, 26));

    Volume = MakeControl<QScrollBar>(Panel, name("ScrollBarVolume1"), QRect(204, 116, 96, 18));
    Volume->setOrientation(Qt::Horizontal);
    // The same -5000..0 range onto which StartFile maps an event's 0..100 volume. Single and page
    // steps of 1 keep the wheel fine.
    Volume->setRange(-5000, 0);
    Volume->setSingleStep(1);
    Volume->setPageStep(1);
    Volume->setValue(0);
    Volume->setToolTip("音量");

    // Page 0 holds the event list, page 1 the manual list. The page widgets' titles carry the page
    // names.
    Notebook = MakeControl<QStackedWidget>(Panel, name("Notebook1"), QRect(8, 144, 329, 232));
    auto* autoPage = new QWidget(Notebook);
    autoPage->setObjectName(name("PageAuto"));
    autoPage->setWindowTitle("自动播放");
    auto* manualPage = new QWidget(Notebook);
    manualPage->setObjectName(name("PageManual"));
    manualPage->setWindowTitle("手动播放");
    Notebook->addWidget(autoPage);
    Notebook->addWidget(manualPage);

    EventList = MakeControl<QTreeWidget>(autoPage, name("ListView1"), QRect(0, 0, 329, 232));
    EventList->setColumnCount(6);
    EventList->setHeaderLabels(
        {"开始时间", "结束时间", "事件名称", "EventID", "PlayMode", "Volume"});
    EventList->setColumnWidth(0, 90);
    EventList->setColumnWidth(1, 90);
    EventList->setColumnWidth(2, 155);
    // The event's id, play mode and volume are kept in hidden columns.
    for (int c = 3; c < 6; ++c)
        EventList->setColumnHidden(c, true);
    EventList->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    EventList->setRootIsDecorated(false);
    EventList->setUniformRowHeights(true);
    EventList->setSelectionMode(QAbstractItemView::SingleSelection);
    EventList->setAllColumnsShowFocus(true);

    FileList = MakeControl<QTreeWidget>(manualPage, name("FileListView1"), QRect(0, 0, 329, 232));
    SetupManualList(FileList, 232);

    // Two rows under the lists: list operations, up, down and random; then the modes.
    const int y1 = 382, y2 = 414;
    ListMenu = MakeControl<QToolButton>(Panel, name("MenuSpeedButtonOP1"), QRect(8, y1, 76, 28));
    ListMenu->setText("列表操作");
    // The list-operations menu opens on the press itself.
    ListMenu->setPopupMode(QToolButton::InstantPopup);
    Up = MakeListButton(Panel, name("ButtonUp"), 0, "上移", QRect(90, y1, 60, 28));
    Down = MakeListButton(Panel, name("ButtonDown"), 1, "下移", QRect(156, y1, 60, 28));
    Random = MakeControl<QCheckBox>(Panel, name("CheckBoxRandom1"), QRect(226, y1, 80, 28));
    Random->setText("随机");
    Random->setFocusPolicy(Qt::NoFocus);
    // The mode buttons' numbers 0, 1 and 2 are the entry modes normal, cycle and breakpoint.
    Normal = MakeListButton(Panel, name("ButtonNormal"), 0, "正常", QRect(8, y2, 76, 28));
    Loop = MakeListButton(Panel, name("ButtonLoop"), 1, "循环", QRect(90, y2, 76, 28));
    Break = MakeListButton(Panel, name("ButtonBreak"), 2, "断点", QRect(172, y2, 76, 28));

    // The player as Tag of the controls that act on it.
    for (QWidget* w : {static_cast<QWidget*>(ListMenu), static_cast<QWidget*>(Random),
                       static_cast<QWidget*>(Notebook), static_cast<QWidget*>(EventList),
                       static_cast<QWidget*>(FileList), static_cast<QWidget*>(Volume),
                       static_cast<QWidget*>(TrackBarPos), static_cast<QWidget*>(Panel)})
        w->setProperty("Tag", player);
}
