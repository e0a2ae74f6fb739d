/*
 * Runs the all-call broadcast over the main form's player slots. StartRow loads one row's file on
 * each ticked player, then starts every channel that holds it. Stop, or an empty list, runs
 * StopSequence, which gives each player that took part back its timed mode, its manual list or
 * idleness. The state lives in the program-wide AllCallFlags, AllCallLead, AllCallActive and
 * AllCallFile, so RefuseWhileActive sees the same broadcast from any window. While AllCallActive
 * is set, the page control is held on its page by the tab-bar filter and by undoing any other
 * change.
 */
#include "AllCall.h"

#include "CommUtils.h"
#include "LEDMeter.h"
#include "MainUnit.h"
#include "MsgBox.h"
#include "Playback.h"
#include "Playlists.h"
#include "ScheduleClock.h"
#include "cbDSMixerChannel.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

namespace
{

const QString StateChangeRefused = QStringLiteral("请停止全呼广播,才能改变状态!");
const QString PageChangeRefused = QStringLiteral("请停止全呼广播,才能改变属性页!");

// Anything the channel or the mixer throws is swallowed, so a caller looping over the players goes
// on to the next one.
void StopChannel(TPlayerSlot& slot, bool resetMixer)
{
    if (!slot.Channel)
        return;
    try {
        slot.Channel->Stop();
        if (resetMixer && slot.Mixer)
            slot.Mixer->Reset();
    } catch (...) {
    }
}

} // namespace

// Parented to the form, so it is deleted with it; the page shown now is the one kept if a
// broadcast starts before the page changes.
TAllCall::TAllCall(TCardMainForm& form, TPlaylists& lists, TPlayback& playback,
                   TScheduleClock& clock)
    : QObject(&form), m_form(form), m_lists(lists), m_playback(playback), m_clock(clock)
{
    setObjectName("AllCall");
    QTabWidget* pages = m_form.spSkinPageControl1;
    m_page = pages->currentIndex();
    // The tab bar refuses a click on another tab; every other way of changing the page
    // (keys, wheel, code) is undone when it has happened.
    pages->tabBar()->installEventFilter(this);
    connect(pages, &QTabWidget::currentChanged, this, &TAllCall::PageChanged);
}

void TAllCall::Next(bool repeat)
{
    StartRow(m_lists.StepRow(AllCallList,
                             repeat ? TPlaylists::TStep::Same : TPlaylists::TStep::Next,
                             m_form.CheckBoxRandomComm->isChecked()));
}

void TAllCall::Previous()
{
    StartRow(m_lists.StepRow(AllCallList, TPlaylists::TStep::Previous));
}

void TAllCall::StartRow(int row)
{
    if (row < 0) { // an empty list ends the broadcast
        Stop();
        return;
    }
    AllCallFile = m_lists.PathAt(AllCallList, row);
    m_form.LabelCommFileName->setText(AllCallFile);
    // Each ticked player is flagged, and the last ticked one becomes the lead: with players 0 and
    // 1 both ticked, AllCallLead ends as 1.
    for (int p = 0; p < PlayerCount; ++p) {
        if (!m_form.AllCallTicked(p))
            continue;
        AllCallFlags[p] = 1;
        AllCallLead = int16_t(p);
        // A file that is gone starts nothing; the player must not sound its own file
        // in the broadcast's place.
        StopChannel(m_form.Slot(p), false);
        m_playback.StartFile(p, AllCallFile);
    }
    // The channels start together once every one of them holds the file.
    for (int p = 0; p < PlayerCount; ++p) {
        TcbDSMixerChannel* channel = m_form.Slot(p).Channel;
        // A player whose channel is missing, or holds another file after StartFile, is left out of
        // the common start.
        if (!AllCallFlags[p] || !channel || channel->FileName() != AllCallFile)
            continue;
        try {
            channel->Play();
        } catch (...) {
        }
    }
    m_lists.SelectRow(AllCallList, row);
    // With no player ticked the lead keeps its value, which after StopSequence is NoLeadPlayer (3,
    // not below PlayerCount), so no broadcast counts as running and the list stays enabled.
    AllCallActive = AllCallLead < PlayerCount;
    m_form.CheckListBoxComm->setEnabled(!AllCallActive);
    m_form.spSkinCheckRadioSelectAll->setEnabled(!AllCallActive);
}

void TAllCall::ButtonClick(int tag)
{
    if (!AllCallActive) {
        if (tag == 1)
            Next(true);
        return;
    }
    // Play and Pause act only while the broadcast's file is still on disk; otherwise they do
    // nothing.
    const bool fileThere = QFileInfo(AllCallFile).isFile();
    switch (tag) {
    case 1:
    case 2:
        for (int p = 0; p < PlayerCount && fileThere; ++p) {
            TcbDSMixerChannel* channel = m_form.Slot(p).Channel;
            if (!AllCallFlags[p] || !channel)
                continue;
            try {
                if (tag == 1)
                    channel->Play();
                else
                    channel->Pause();
            } catch (...) {
            }
        }
        break;
    case 3:
        Stop();
        break;
    case 4:
        Previous();
        break;
    case 5:
        Next(false);
        break;
    default:
        break;
    }
}

void TAllCall::Stop()
{
    // With no broadcast running this returns at once, so FileEnded and an empty list can call it
    // at any time.
    if (!AllCallActive)
        return;
    // Also when the file has gone since it started: its channels would play it on.
    for (int p = 0; p < PlayerCount; ++p)
        if (AllCallFlags[p])
            StopChannel(m_form.Slot(p), true);
    StopSequence();
}

void TAllCall::StopSequence()
{
    AllCallLead = NoLeadPlayer;
    m_form.LabelCommDuration->setText("00:00");
    m_form.LabelCommTimeLen->setText("00:00");
    m_form.LabelCommFileName->setText(AppTitle);
    AllCallActive = false;
    m_form.CheckListBoxComm->setEnabled(true);
    SetTicksFrozen(false);
    m_form.spSkinCheckRadioSelectAll->setEnabled(true);
    m_form.spSkinCheckRadioSelectAll->setChecked(false);
    m_form.VULeftComm->setPosition(0);
    m_form.VURightComm->setPosition(0);

    // Only flagged players are restored, and their flags are cleared here, so the next StartRow
    // begins with none set.
    for (int p = 0; p < PlayerCount; ++p) {
        if (!AllCallFlags[p])
            continue;
        AllCallFlags[p] = 0;
        const TPlayerInformation& info = PlayerInfo[p];
        if (info.TimedRunning) {
            // The event that was playing does not resume, unless it is the day's first
            // and still running: loading today's schedule starts that one again.
            m_clock.EnterTimedMode(p);
        } else if (info.ManualPlaying) {
            m_lists.Find(p, info.CurrentFile);
            m_playback.NextInManualList(p, true);
        } else {
            // The player was idle: it lets go of the broadcast's file, so that its own
            // Play starts its manual list again.
            m_playback.StopAndClose(p);
        }
    }
    // Every player is ticked again unless it is in timed mode, so a player running its schedule is
    // left out of the next broadcast unless ticked by hand.
    for (int p = 0; p < PlayerCount; ++p) {
        m_form.SetAllCallTick(p, !PlayerInfo[p].TimedRunning);
        m_form.Slot(p).VULeft->setPosition(0);
        m_form.Slot(p).VURight->setPosition(0);
    }
}

void TAllCall::FileEnded(int mode)
{
    // Any mode other than 0 or 1 stops the broadcast, not only 2.
    switch (mode) {
    case 0:
        Next(false);
        break;
    case 1:
        Next(true);
        break;
    default:
        Stop();
        break;
    }
}

void TAllCall::SelectAll(bool ticked)
{
    // Unticking the box leaves the players' ticks as they are and only lets the operator change
    // them again.
    if (ticked)
        for (int p = 0; p < PlayerCount; ++p)
            m_form.SetAllCallTick(p, true);
    SetTicksFrozen(ticked);
}

void TAllCall::SetTicksFrozen(bool frozen)
{
    QListWidget* players = m_form.CheckListBoxComm;
    for (int i = 0; i < players->count(); ++i) {
        QListWidgetItem* item = players->item(i);
        // Only the user-checkable flag is cleared, so the ticks stay visible but clicks cannot
        // change them.
        item->setFlags(item->flags().setFlag(Qt::ItemIsUserCheckable, !frozen));
    }
}

bool TAllCall::RefuseWhileActive(QWidget* window)
{
    if (!AllCallActive)
        return false;
    // Static, so it reads only the global AllCallActive; a null window makes AppTitle the
    // message's title.
    ShowMessageBox(window, window ? window->windowTitle() : AppTitle, MsgIcon::Information,
                   StateChangeRefused);
    return true;
}

bool TAllCall::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // Returning true swallows a left click or double click on another tab before the page changes;
    // clicks on the current tab, and every other event, go on to QObject.
    if (AllCallActive &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
        auto* bar = qobject_cast<QTabBar*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (bar && mouse->button() == Qt::LeftButton) {
            const int tab = bar->tabAt(mouse->position().toPoint());
            if (tab >= 0 && tab != bar->currentIndex()) {
                RefusePageChange();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void TAllCall::PageChanged(int index)
{
    if (!AllCallActive) {
        m_page = index;
        return;
    }
    if (index == m_page)
        return;
    // Putting the kept page back raises currentChanged again with index equal to m_page, which
    // returns at once, so the refusal is shown only once.
    m_form.spSkinPageControl1->setCurrentIndex(m_page);
    RefusePageChange();
}

void TAllCall::RefusePageChange()
{
    ShowMessageBox(&m_form, m_form.windowTitle(), MsgIcon::Information, PageChangeRefused);
}
