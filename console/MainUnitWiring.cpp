// The main window's players bound to the console core: the core's signals update the
// panels, and each handler is a call into the core.
#include "CommUtils.h"
#include "ConsoleCore.h"
#include "HelpMenu.h"
#include "LEDMeter.h"
#include "MainUnit.h"
#include "MsgBox.h"
#include "Playback.h"
#include "ScheduleClock.h"
#include "Transport.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>

// Binds the player panels to the console core in both directions. The core's signals for player
// state, position, progress, levels, clock, events, schedule trouble, day rules and sound warnings
// update the panels and labels. Each button, bar and box calls into the core's transport or
// settings. The timed-mode menu items go through StartTimed and StopTimed. Both refuse while a
// broadcast runs and then redraw every player. The window filters mouse events on each position
// bar, where a press starts a seek and a release seeks or ends it. It also filters the page
// control's tab bar. WirePlayback ends by wiring the all-call page.
void TCardMainForm::WirePlayback()
{
    TConsoleCore* core = m_core;
    connect(core, &TConsoleCore::playerChanged, this, &TCardMainForm::ShowPlayer);
    connect(core, &TConsoleCore::positionChanged, this, [this](int p) {
        m_slots[p]->Duration->setText(MinSecText(m_core->Player(p).ElapsedMs));
    });
    connect(core, &TConsoleCore::progressChanged, this, [this](int p, int permille) {
        // While the operator holds the bar, BeginSeek has set Seeking, so progress ticks leave the
        // bar where the mouse puts it. The permille value fits the bar's 0..1000 range.
        if (!m_core->Info(p).Seeking)
            m_slots[p]->TrackBarPos->setValue(permille);
    });
    connect(core, &TConsoleCore::levelsChanged, this, [this](int p, int left, int right) {
        m_slots[p]->VULeft->setPosition(left);
        m_slots[p]->VURight->setPosition(right);
    });
    connect(core, &TConsoleCore::timeChanged, this,
            [this](const QTime& time) { LabelCurrTime->setText(TimeText(time)); });
    connect(core, &TConsoleCore::dateChanged, this,
            [this](const QDate& date) { LabelCurrDate->setText(" " + DateText(date)); });
    connect(core, &TConsoleCore::eventListChanged, this, &TCardMainForm::ShowEventList);
    connect(core, &TConsoleCore::currentEventChanged, this, [this](int p, int row) {
        QTreeWidget* events = m_slots[p]->EventList;
        // A row past the end gives no item, and the list's selection is left as it was.
        if (QTreeWidgetItem* item = events->topLevelItem(row)) {
            events->setCurrentItem(item);
            events->scrollToItem(item);
        }
    });
    connect(core, &TConsoleCore::scheduleUnreadable, this,
            [this](int, bool fromClock) { ShowScheduleUnreadable(fromClock); });
    connect(core, &TConsoleCore::scheduleServerLost, this, [this](const QString& reason) {
        LabelServerWarning->setText("日程服务器断开,按已读取的日程播放");
        LabelServerWarning->setToolTip(reason);
        LabelServerWarning->show();
    });
    connect(core, &TConsoleCore::scheduleServerBack, LabelServerWarning, &QLabel::hide);
    // Today's day rule: one text when every player that has one has the same, else each
    // player's with its name.
    const auto showDayRule = [this] {
        // texts keeps each distinct rule once, and named keeps every player's rule with its name.
        // Rules "A" and "A" show "A". Rules "A" and "B" show both named, two spaces apart. A
        // single player with a rule shows only its text, unnamed. With no rules the label is
        // hidden.
        QStringList texts, named;
        for (int p = 0; p < PlayerCount; ++p) {
            const QString text = m_core->DayRuleText(p);
            if (text.isEmpty())
                continue;
            if (!texts.contains(text))
                texts.append(text);
            named.append(PlayerName(p) + " " + text);
        }
        LabelDayRule->setText(texts.size() == 1 ? texts.first() : named.join("  "));
        LabelDayRule->setVisible(!texts.isEmpty());
    };
    connect(core, &TConsoleCore::dayRuleChanged, this, showDayRule);
    // A player's change can change its day rule as well, so the label is rebuilt on that signal
    // too.
    connect(core, &TConsoleCore::playerChanged, this, showDayRule);
    connect(core, &TConsoleCore::soundWarningChanged, this, [this](int p) {
        const QString& warning = m_core->Player(p).SoundWarning;
        m_slots[p]->SoundWarning->setText(warning);
        m_slots[p]->SoundWarning->setToolTip(warning);
        m_slots[p]->SoundWarning->setVisible(!warning.isEmpty());
    });

    // ID_ACT_PLAYClick, ID_ACT_STOPClick.
    for (int m = 0; m < 2; ++m) {
        // Each of the two menu sets carries the same kind of items. The item's Tag picks the
        // players through PlayersOfTag.
        for (QAction* item : RunItems[m])
            connect(item, &QAction::triggered, this,
                    [this, item] { StartTimed(item->property("Tag").toInt()); });
        for (QAction* item : StopItems[m])
            connect(item, &QAction::triggered, this,
                    [this, item] { StopTimed(item->property("Tag").toInt()); });
    }

    for (int p = 0; p < PlayerCount; ++p) {
        TPlayerPanel& slot = Slot(p);
        // The transport is looked up once per player, and the button lambdas call it directly.
        TTransport* transport = &core->Transport();
        // ButtonPlay1Click … ButtonNext1Click.
        connect(slot.Play, &QToolButton::clicked, this, [transport, p] { transport->Play(p); });
        connect(slot.Pause, &QToolButton::clicked, this, [transport, p] { transport->Pause(p); });
        connect(slot.Stop, &QToolButton::clicked, this, [transport, p] { transport->Stop(p); });
        connect(slot.Previous, &QToolButton::clicked, this,
                [transport, p] { transport->Previous(p); });
        connect(slot.Next, &QToolButton::clicked, this, [transport, p] { transport->Next(p); });
        // TrackBarPos1MouseDown, TrackBarPos1MouseUp.
        slot.TrackBarPos->installEventFilter(this);
        // ScrollBarVolume1Change.
        connect(slot.Volume, &QScrollBar::valueChanged, this,
                [core, p](int value) { core->SetVolume(p, value); });
        // CheckBoxRandom1Click: the flag follows the box, and a click stores the flags.
        connect(slot.Random, &QCheckBox::toggled, this,
                [core, p](bool checked) { core->SetRandom(p, checked); });
        // toggled also fires when the core's state is shown through setChecked, so it only sets
        // the flag. clicked comes only from the operator, and only then are the flags stored.
        connect(slot.Random, &QCheckBox::clicked, this, [core] { core->SaveRandomFlags(); });
    }
    // The list's row is taken as the player number. Rows outside the players, and items not in the
    // list, are ignored.
    connect(CheckListBoxComm, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int p = CheckListBoxComm->row(item);
        if (p >= 0 && p < PlayerCount)
            m_core->SetAllCallTick(p, item->checkState() == Qt::Checked);
    });
    WireAllCall();
}

void TCardMainForm::StartTimed(int tag)
{
    // Players already in timed mode are skipped before the broadcast check. If all of them are
    // already timed, no refusal is shown. A refusal breaks the loop, so it is shown once.
    for (int p : TScheduleClock::PlayersOfTag(tag)) {
        if (m_core->Info(p).TimedRunning)
            continue;
        if (RefuseWhileBroadcast())
            break;
        m_core->Clock().EnterTimedMode(p);
    }
    // A checkable item toggles itself when chosen; the checks always follow the modes.
    for (int p = 0; p < PlayerCount; ++p)
        ShowPlayer(p);
}

void TCardMainForm::StopTimed(int tag)
{
    const QList<int> players = TScheduleClock::PlayersOfTag(tag);
    for (int p : players) {
        if (!m_core->Info(p).TimedRunning)
            continue;
        if (RefuseWhileBroadcast())
            break;
        // The confirmation is asked only when the tag's first player is still running timed. A No
        // leaves every player of the tag as it is.
        if (p == players.first() &&
            ShowMessageBox(this, windowTitle(), MsgIcon::Question, "是否要中断定时播放引擎?",
                           MsgButtons::YesNo) != MsgAnswer::Yes)
            break;
        m_core->Clock().LeaveTimedMode(p);
    }
    for (int p = 0; p < PlayerCount; ++p)
        ShowPlayer(p);
}

// Returns true after telling the operator, and the callers then stop their loop.
bool TCardMainForm::RefuseWhileBroadcast()
{
    if (!m_core->BroadcastActive())
        return false;
    ShowMessageBox(this, windowTitle(), MsgIcon::Information, "请停止全呼广播,才能改变状态!");
    return true;
}

void TCardMainForm::ShowScheduleUnreadable(bool fromClock)
{
    const QString& refusal = m_core->ScheduleRefusal();
    // The core's own reason is shown when it has one, otherwise the general failure text.
    const QString text = refusal.isEmpty() ? ScheduleFailureText() : refusal;
    // A failure met outside the clock shows a box that waits for the operator before returning.
    if (!fromClock) {
        ShowMessageBox(this, AppTitle, MsgIcon::Warning, text);
        return;
    }
    // The clock goes on ticking: the message waits for nobody.
    ShowMessageBoxLater(this, AppTitle, MsgIcon::Warning, text);
}

bool TCardMainForm::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // Position bars are found by being sliders. Their Tag, set by the panel, names the player, and
    // a bad Tag lets the event through untouched.
    if (auto* bar = qobject_cast<QSlider*>(watched);
        bar && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)) {
        const int player = bar->property("Tag").toInt();
        if (player < 0 || player >= PlayerCount)
            return false;
        // On release while seeking, the target is the length times the bar's permille, truncated.
        // For example, 180000 ms at 250 gives 45000 ms. A release without a seek only ends it.
        if (type == QEvent::MouseButtonRelease) {
            // Released where the operator let go: the file plays on from there.
            if (m_core->Info(player).Seeking)
                m_core->Transport().SeekTo(player, int(std::trunc(m_core->Player(player).LengthMs *
                                                                  (bar->value() / 1000.0))));
            else
                m_core->Transport().EndSeek(player);
            // Not consumed, so the slider itself also sees the release and ends its drag.
            return false;
        }
        // In timed mode the schedule owns the position.
        if (m_core->Info(player).TimedRunning)
            return true;
        // Marks the player as seeking, so progress signals stop moving the bar.
        m_core->Transport().BeginSeek(player);
        // The bar jumps to where it is pressed, and the press goes on to drag it from there.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Maps the press's x to the bar's range. On a 294-pixel bar over 0..1000, x 147 gives 500.
        bar->setValue(QStyle::sliderValueFromPosition(bar->minimum(), bar->maximum(),
                                                      int(mouse->position().x()), bar->width()));
        return false;
    }
    // Only left presses or double clicks on a tab other than the current one are swallowed. Clicks
    // on the current tab or on empty bar space go through.
    if (m_core && m_core->BroadcastActive() &&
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
    // Every other event goes on to the base class.
    return QMainWindow::eventFilter(watched, event);
}
