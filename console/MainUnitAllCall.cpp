// The main window's all-call page bound to the console core: the broadcast's state
// shown, its buttons and boxes calling into the core, and the pages held while a
// broadcast runs.
#include "AllCall.h"
#include "ConsoleCore.h"
#include "LEDMeter.h"
#include "MainUnit.h"
#include "MsgBox.h"
#include "Playback.h"
#include "Playlists.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

void TCardMainForm::WireAllCall()
{
    TConsoleCore* core = m_core;
    connect(core, &TConsoleCore::broadcastChanged, this, &TCardMainForm::ShowBroadcast);
    connect(core, &TConsoleCore::broadcastLevelsChanged, this, [this](int left, int right) {
        VULeftComm->setPosition(left);
        VURightComm->setPosition(right);
    });

    // spSkinButtonPlayClick: the five buttons told apart by their Tag.
    for (QToolButton* button :
         {spSkinButtonPlay, spSkinButtonPause, spSkinButtonStop, spSkinButtonPre, spSkinButtonNext})
        connect(button, &QToolButton::clicked, this, [core, button] {
            core->AllCall().ButtonClick(TButtonTag(button->property("Tag").toInt()));
        });
    // spSkinCheckRadioSelectAllClick.
    connect(spSkinCheckRadioSelectAll, &QCheckBox::clicked, this,
            [core](bool ticked) { core->AllCall().SelectAll(ticked); });
    // ScrollBarCommVolumeChange, CheckBoxRandomComm.
    connect(ScrollBarCommVolume, &QScrollBar::valueChanged, this,
            [core](int value) { core->SetBroadcastVolume(value); });
    connect(CheckBoxRandomComm, &QCheckBox::toggled, this,
            [core](bool checked) { core->SetBroadcastRandom(checked); });
    connect(CheckBoxRandomComm, &QCheckBox::clicked, this, [core] { core->SaveRandomFlags(); });
    // A double click or Enter plays the selected entry: a manual list on its player, the
    // all-call list on every ticked player.
    m_playlists->SetActivateHandler([core](int list) {
        if (list == AllCallList)
            core->AllCall().Next(true);
        else
            core->Playback().NextInManualList(list, true);
    });

    // The tab bar refuses a click on another tab while a broadcast runs; every other way
    // of changing the page (keys, wheel, code) is undone when it has happened.
    m_page = spSkinPageControl1->currentIndex();
    spSkinPageControl1->tabBar()->installEventFilter(this);
    connect(spSkinPageControl1, &QTabWidget::currentChanged, this, &TCardMainForm::PageChanged);
}

void TCardMainForm::ShowBroadcast()
{
    const TBroadcastState& broadcast = m_core->Broadcast();
    LabelCommFileName->setText(broadcast.Caption);
    LabelCommFileName->setToolTip(broadcast.Active ? broadcast.File : QString());
    LabelCommDuration->setText(broadcast.Elapsed);
    LabelCommTimeLen->setText(broadcast.Length);
    CheckListBoxComm->setEnabled(!broadcast.Active);
    spSkinCheckRadioSelectAll->setEnabled(!broadcast.Active);
    spSkinCheckRadioSelectAll->setChecked(broadcast.AllTicked);
    for (int i = 0; i < CheckListBoxComm->count(); ++i) {
        QListWidgetItem* item = CheckListBoxComm->item(i);
        item->setFlags(item->flags().setFlag(Qt::ItemIsUserCheckable, !broadcast.AllTicked));
    }
    ScrollBarCommVolume->setValue(broadcast.Volume);
    CheckBoxRandomComm->setChecked(broadcast.Random);
}

void TCardMainForm::PageChanged(int index)
{
    if (!m_core->BroadcastActive()) {
        m_page = index;
        return;
    }
    if (index == m_page)
        return;
    spSkinPageControl1->setCurrentIndex(m_page);
    RefusePageChange();
}

void TCardMainForm::RefusePageChange()
{
    ShowMessageBox(this, windowTitle(), MsgIcon::Information, "请停止全呼广播,才能改变属性页!");
}
