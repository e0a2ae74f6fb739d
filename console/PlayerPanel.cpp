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
    if (label->text() == text)
        return;
    label->setText(text);
    // Its own colours, so that every skin shows the state alike.
    label->setStyleSheet(QStringLiteral("QLabel { color: #ffffff; background-color: %1; "
                                        "border-radius: 3px; font-weight: bold; }")
                             .arg(timed ? "#1e7d34" : "#b06000"));
}

QGroupBox* PlayerPanel::Build(QWidget* owner, QWidget* parent)
{
    auto* panel = MakeControl<QGroupBox>(owner, parent, "PlayerPanel1", QRect(28, 8, 345, 450));

    MakeLabel(owner, panel, "LabelDeviceName1", QRect(10, 20, 88, 20), QString());
    // Whether the player follows its schedule, where the operator looks first: a player
    // that is not in timed mode plays no event.
    auto* timed = MakeLabel(owner, panel, "LabelTimedState1", QRect(100, 20, 84, 20), QString(),
                            Qt::AlignCenter);
    timed->setToolTip("定时启动：操作菜单“定时启动”或工具栏“启动定时”；"
                      "开机即定时：参数设置中把启动方式设为“自动启动”");
    MakeLabel(owner, panel, "LabelRepeat1", QRect(186, 20, 110, 20), "播放次数:00",
              Qt::AlignRight | Qt::AlignVCenter);
    MakeLabel(owner, panel, "LabelFileName1", QRect(10, 42, 286, 22), QString());
    // The play position: a new text every second.
    MakeControl<TReadout>(owner, panel, "LabelDuration1", QRect(10, 66, 60, 20),
                          QStringLiteral("000:00"))
        ->setText("00:00");
    MakeLabel(owner, panel, "LabelTimeLen1", QRect(236, 66, 60, 20), "00:00",
              Qt::AlignRight | Qt::AlignVCenter);
    // Shown only while the player cannot sound: no sound server, or its card is gone.
    auto* warning = MakeLabel(owner, panel, "LabelSoundWarning1", QRect(72, 66, 162, 20),
                              QString(), Qt::AlignCenter);
    warning->setStyleSheet("color: #d00000; font-weight: bold;");
    warning->hide();

    auto* vuLeft = MakeControl<TLEDMeter>(owner, panel, "VULeft1", QRect(309, 20, 10, 110));
    auto* vuRight = MakeControl<TLEDMeter>(owner, panel, "VURight1", QRect(323, 20, 10, 110));
    Q_UNUSED(vuLeft);
    Q_UNUSED(vuRight);

    auto* track = MakeControl<TTrackBar>(owner, panel, "TrackBarPos1", QRect(6, 88, 294, 20));
    track->setOrientation(Qt::Horizontal);
    track->setRange(0, 1000);
    track->setValue(0);
    track->setFocusPolicy(Qt::NoFocus);

    MakeTransportButton(owner, panel, "ButtonPlay1", 1, QStyle::SP_MediaPlay, "播放",
                        QRect(10, 112, 36, 26));
    MakeTransportButton(owner, panel, "ButtonPause1", 2, QStyle::SP_MediaPause, "暂停",
                        QRect(48, 112, 36, 26));
    MakeTransportButton(owner, panel, "ButtonStop1", 3, QStyle::SP_MediaStop, "停止",
                        QRect(86, 112, 36, 26));
    MakeTransportButton(owner, panel, "ButtonPre1", 4, QStyle::SP_MediaSkipBackward, "前一首",
                        QRect(124, 112, 36, 26));
    MakeTransportButton(owner, panel, "ButtonNext1", 5, QStyle::SP_MediaSkipForward, "下一首",
                        QRect(162, 112, 36, 26));

    auto* volume =
        MakeControl<QScrollBar>(owner, panel, "ScrollBarVolume1", QRect(204, 116, 96, 18));
    volume->setOrientation(Qt::Horizontal);
    volume->setRange(-5000, 0);
    volume->setSingleStep(1);
    volume->setPageStep(1);
    volume->setValue(0);
    volume->setToolTip("音量");

    auto* notebook =
        MakeControl<QStackedWidget>(owner, panel, "Notebook1", QRect(8, 144, 329, 232));
    auto* autoPage = new QWidget(notebook);
    autoPage->setObjectName(UniqueComponentName(owner, "PageAuto"));
    autoPage->setWindowTitle("自动播放");
    auto* manualPage = new QWidget(notebook);
    manualPage->setObjectName(UniqueComponentName(owner, "PageManual"));
    manualPage->setWindowTitle("手动播放");
    notebook->addWidget(autoPage);
    notebook->addWidget(manualPage);

    auto* events = MakeControl<QTreeWidget>(owner, autoPage, "ListView1", QRect(0, 0, 329, 232));
    events->setColumnCount(6);
    events->setHeaderLabels({"开始时间", "结束时间", "事件名称", "EventID", "PlayMode", "Volume"});
    events->setColumnWidth(0, 90);
    events->setColumnWidth(1, 90);
    events->setColumnWidth(2, 155);
    for (int c = 3; c < 6; ++c)
        events->setColumnHidden(c, true);
    events->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    events->setRootIsDecorated(false);
    events->setUniformRowHeights(true);
    events->setSelectionMode(QAbstractItemView::SingleSelection);
    events->setAllColumnsShowFocus(true);

    auto* files =
        MakeControl<QTreeWidget>(owner, manualPage, "FileListView1", QRect(0, 0, 329, 232));
    SetupManualList(files, 232);

    // Two rows under the lists: list operations, up, down and random; then the modes.
    const int y1 = 382, y2 = 414;
    auto* op = MakeControl<QToolButton>(owner, panel, "MenuSpeedButtonOP1", QRect(8, y1, 76, 28));
    op->setText("列表操作");
    op->setPopupMode(QToolButton::InstantPopup);
    MakeListButton(owner, panel, "ButtonUp", 0, "上移", QRect(90, y1, 60, 28));
    MakeListButton(owner, panel, "ButtonDown", 1, "下移", QRect(156, y1, 60, 28));
    auto* random = MakeControl<QCheckBox>(owner, panel, "CheckBoxRandom1", QRect(226, y1, 80, 28));
    random->setText("随机");
    random->setFocusPolicy(Qt::NoFocus);
    MakeListButton(owner, panel, "ButtonNormal", 0, "正常", QRect(8, y2, 76, 28));
    MakeListButton(owner, panel, "ButtonLoop", 1, "循环", QRect(90, y2, 76, 28));
    MakeListButton(owner, panel, "ButtonBreak", 2, "断点", QRect(172, y2, 76, 28));

    return panel;
}
