// The main window's handlers for playback, the schedule clock and the transport: each is
// a call into the class that owns the behaviour.
#include "MainUnit.h"
#include "Playback.h"
#include "Playlists.h"
#include "ScheduleClock.h"
#include "Transport.h"
#include "cbDSMixerChannel.h"

#include <QAction>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

void TCardMainForm::WirePlayback()
{
    auto* playback = new TPlayback(*this, *m_playlists);
    auto* clock = new TScheduleClock(*this, *playback);
    auto* transport = new TTransport(*this, *playback);

    // TimerFindTimeTimer: the clock label, shutdown, date change and events.
    TimerFindTime->setTimerType(Qt::PreciseTimer);
    connect(TimerFindTime, &QTimer::timeout, clock, &TScheduleClock::Tick);
    connect(TimerDSMixer, &QTimer::timeout, transport, &TTransport::PositionTick);
    connect(TimerVU, &QTimer::timeout, transport, &TTransport::LevelTick);

    // ID_ACT_PLAYClick, ID_ACT_STOPClick.
    for (int m = 0; m < 2; ++m) {
        for (QAction* item : RunItems[m])
            connect(item, &QAction::triggered, clock,
                    [clock, item] { clock->StartTimed(item->property("Tag").toInt()); });
        for (QAction* item : StopItems[m])
            connect(item, &QAction::triggered, clock,
                    [clock, item] { clock->StopTimed(item->property("Tag").toInt()); });
    }

    for (int p = 0; p < PlayerCount; ++p) {
        TPlayerSlot& slot = Slot(p);
        const QString suffix = p == 0 ? "1" : "11";
        // ButtonPlay1Click: the player is the Tag of the panel, the action the button's.
        for (const char* base :
             {"ButtonPlay", "ButtonPause", "ButtonStop", "ButtonPre", "ButtonNext"}) {
            auto* button = findChild<QToolButton*>(base + suffix);
            connect(button, &QToolButton::clicked, transport, [transport, button] {
                transport->ButtonClick(button->parentWidget()->property("Tag").toInt(),
                                       button->property("Tag").toInt());
            });
        }
        // TrackBarPos1MouseDown, TrackBarPos1MouseUp.
        slot.TrackBarPos->installEventFilter(transport);
        // ScrollBarVolume1Change.
        connect(slot.Volume, &QScrollBar::valueChanged, transport,
                [transport, p](int value) { transport->VolumeChanged(p, value); });
        slot.Channel->OnEnd = [playback](TcbDSMixerChannel* channel) {
            playback->ChannelEnded(channel);
        };
    }
    // ScrollBarCommVolumeChange.
    connect(ScrollBarCommVolume, &QScrollBar::valueChanged, transport,
            &TTransport::CommVolumeChanged);
    WireAllCall();
}
