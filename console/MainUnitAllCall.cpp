// The main window's all-call page bound to the console core: the broadcast's state
// shown, its buttons and boxes calling into the core, and the pages held while a
// broadcast runs.
#include "AllCall.h"
#include "CommUtils.h"
#include "ConsoleCore.h"
#include "LEDMeter.h"
#include "MainUnit.h"
#include "MsgBox.h"
#include "Playback.h"
#include "PlayerTexts.h"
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

    // spSkinButtonPlayClick … spSkinButtonNextClick.
    TAllCall* allCall = &core->AllCall();
    connect(spSkinButtonPlay, &QToolButton::clicked, this, [allCall] { allCall->Play(); });
    connect(spSkinButtonPause, &QToolButton::clicked, this, [allCall] { allCall->Pause(); });
    connect(spSkinButtonStop, &QToolButton::clicked, this, [allCall] { allCall->Stop(); });
    connect(spSkinButtonPre, &QToolButton::clicked, this, [allCall] { allCall->Previous(); });
    connect(spSkinButtonNext, &QToolButton::clicked, this, [allCall] { allCall->Next(); });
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
            core->AllCall().Step(true);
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
    LabelCommFileName->setText(BroadcastCaption(broadcast));
    LabelCommFileName->setToolTip(broadcast.Active ? broadcast.File : QString());
    LabelCommDuration->setText(MinSecText(broadcast.ElapsedMs));
    LabelCommTimeLen->setText(MinSecText(broadcast.LengthMs));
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
