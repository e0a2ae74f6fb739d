/*
 * Drives each player's transport by hand and feeds its readouts. ButtonClick sends a button's Tag
 * to the channel or to TPlayback. eventFilter turns presses and releases on the progress sliders
 * into TrackBarPressed and TrackBarReleased, which share the player's Seeking flag with
 * PositionTick so a dragged bar is not moved under the mouse. LevelTick peeks at the audio about
 * to play, measures it with PeakLevel, scales it with ScaledLevel by the volume bar, and routes it
 * to the meters by pan. PlayerInfo's TimedRunning blocks hand control throughout.
 */
#include "Transport.h"

#include "CommUtils.h"
#include "LEDMeter.h"
#include "MainUnit.h"
#include "Playback.h"
#include "cbDSMixerChannel.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <cmath>

int PeakLevel(const uint8_t* data, uint32_t bytes, int blockAlign, int bits, int channel,
              uint32_t frameLimit)
{
    // Only 8- and 16-bit audio is measured; any other depth, a null buffer or a bad block size
    // reads 0.
    if (!data || blockAlign <= 0 || (bits != 8 && bits != 16))
        return 0;
    // The frame count is capped by both the buffer and the limit: 4096 bytes at blockAlign 4 with
    // a limit of 4410 gives min(4410, 1024) = 1024 frames.
    const uint32_t frames = std::min<uint32_t>(frameLimit, bytes / uint32_t(blockAlign));
    if (frames == 0)
        return 0;
    const int bytesPerSample = bits / 8;
    // The most significant byte of a sample: the byte itself for 8-bit audio, the high
    // byte of a little-endian 16-bit sample, turned unsigned around 128 like 8-bit audio.
    const int msb = channel * bytesPerSample + bytesPerSample - 1;
    // Adding 128 mod 256 moves a signed high byte onto the unsigned scale: 0x80 becomes 0, 0x00
    // becomes 128 and 0x7F becomes 255, so silence sits at 128 for both depths.
    const int bias = bits == 16 ? 128 : 0;
    int maximum = 0;
    int minimum = 255;
    for (uint32_t f = 0; f < frames; ++f) {
        const int value = (data[f * uint32_t(blockAlign) + uint32_t(msb)] + bias) % 256;
        maximum = std::max(maximum, value);
        minimum = std::min(minimum, value);
    }
    const int low = std::abs(minimum - 128);
    const int high = std::abs(maximum - 128);
    // e is the larger swing from 128 and lies between 0 and 128.
    const int e = low > high ? low : high;
    // e = 32 gives sqrt(0.25) * 100 = 50; e = 128 gives 100; all bytes at centre give 0.
    return int(std::sqrt(e / 128.0) * 100.0);
}

int ScaledLevel(int level, int volume)
{
    if (volume == 0)
        return level;
    // With volume -2500 and level 60: -2500 / 5000 * 60 = -30, so the result is 30. At -5000 the
    // level cancels to 0.
    return level + int(std::trunc(volume / 5000.0 * level));
}

TTransport::TTransport(TCardMainForm& form, TPlayback& playback)
    : QObject(&form), m_form(form), m_playback(playback)
{
    setObjectName("Transport");
}

void TTransport::ButtonClick(int player, int tag)
{
    // Out-of-range players and players in timed mode ignore the buttons.
    if (player < 0 || player >= PlayerCount || PlayerInfo[player].TimedRunning)
        return;
    TPlayerSlot& slot = m_form.Slot(player);
    TcbDSMixerChannel* channel = slot.Channel;
    // A channel counts as open only if its file name is set and still names an existing file.
    const bool open =
        channel && !channel->FileName().isEmpty() && QFileInfo(channel->FileName()).isFile();
    // With nothing open, only Play acts, by starting the player's manual list; the other buttons
    // do nothing.
    if (!open) {
        if (tag == 1)
            m_playback.NextInManualList(player, true);
        return;
    }
    try {
        switch (tag) {
        case 1:
            channel->Play();
            break;
        case 2:
            channel->Pause();
            break;
        case 3:
            m_playback.StopAndClose(player);
            break;
        case 4:
            m_playback.PreviousInManualList(player);
            break;
        case 5:
            m_playback.NextInManualList(player, false);
            break;
        default:
            break;
        }
    } catch (...) {
        // A card that refuses leaves the channel as it was.
    }
}

void TTransport::TrackBarPressed(int player)
{
    // In timed mode Seeking stays false, so the matching release does not seek.
    if (!PlayerInfo[player].TimedRunning)
        PlayerInfo[player].Seeking = true;
}

void TTransport::TrackBarReleased(int player)
{
    TPlayerInformation& info = PlayerInfo[player];
    TPlayerSlot& slot = m_form.Slot(player);
    TcbDSMixerChannel* channel = slot.Channel;
    // Only a press that set Seeking seeks on release.
    if (info.Seeking && channel && !channel->FileName().isEmpty()) {
        try {
            channel->Pause();
            // A bar value of 250 on a 200000 ms file gives fraction 0.25 and position 50000.
            const double fraction = slot.TrackBarPos->value() / 1000.0;
            // The channel is paused while its position moves and played after, so a seek also
            // starts a paused channel.
            channel->SetPosition(int(std::trunc(channel->Duration() * fraction)));
            channel->Play();
        } catch (...) {
        }
    }
    // Cleared in every case, so PositionTick resumes moving the bar.
    info.Seeking = false;
}

bool TTransport::eventFilter(QObject* watched, QEvent* event)
{
    auto* bar = qobject_cast<QSlider*>(watched);
    // Objects other than sliders, and other events, take the default path.
    if (!bar ||
        (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease))
        return QObject::eventFilter(watched, event);
    // The slider's Tag property holds the player index.
    const int player = bar->property("Tag").toInt();
    if (player < 0 || player >= PlayerCount)
        return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        TrackBarReleased(player);
        // The release goes on to the slider, so its drag ends normally.
        return false;
    }
    // In timed mode the schedule owns the position.
    if (PlayerInfo[player].TimedRunning)
        return true;
    TrackBarPressed(player);
    // The bar jumps to where it is pressed, and the press goes on to drag it from there.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // With range 0..1000 and width 200, a press at x = 50 sets value 250.
    bar->setValue(QStyle::sliderValueFromPosition(bar->minimum(), bar->maximum(),
                                                  int(mouse->position().x()), bar->width()));
    return false;
}

void TTransport::VolumeChanged(int player, int value)
{
    if (TcbDSMixerChannel* channel = m_form.Slot(player).Channel) {
        try {
            channel->SetVolume(value);
        } catch (...) {
        }
    }
}

void TTransport::CommVolumeChanged(int value)
{
    // A common volume reaches only the ticked players, and only while an all-call runs.
    if (!AllCallActive)
        return;
    for (int p = 0; p < PlayerCount; ++p)
        if (m_form.AllCallTicked(p))
            VolumeChanged(p, value);
}

void TTransport::PositionTick()
{
    QTimer* timer = m_form.TimerDSMixer;
    // The timer is held while the labels update and restarted only if it was running, so its next
    // tick comes a full interval after this one ends.
    const bool wasActive = timer->isActive();
    timer->stop();
    for (int p = 0; p < PlayerCount; ++p) {
        TPlayerSlot& slot = m_form.Slot(p);
        TcbDSMixerChannel* channel = slot.Channel;
        if (!channel)
            continue;
        try {
            // A negative position reads as 0; the label shows whole seconds.
            const uint32_t position = uint32_t(std::max(0, channel->Position()));
            const uint16_t seconds = uint16_t(position / 1000);
            const QString elapsed = MinSecText(qint64(seconds) * 1000);
            slot.Duration->setText(elapsed);
            // The all-call lead player's time also goes to the all-call page's label.
            if (p == AllCallLead)
                m_form.LabelCommDuration->setText(elapsed);
            // A bar being dragged is left to the mouse.
            if (!PlayerInfo[p].Seeking) {
                const uint32_t lengthSeconds = uint32_t(std::max(0, channel->Duration())) / 1000;
                // A file shorter than a second keeps the bar where it is.
                if (lengthSeconds > 0)
                    slot.TrackBarPos->setValue(int(position / lengthSeconds));
            }
        } catch (...) {
        }
    }
    if (wasActive)
        timer->start();
}

void TTransport::LevelTick()
{
    for (int p = 0; p < PlayerCount; ++p)
        LevelOfPlayer(p);
}

void TTransport::LevelOfPlayer(int player)
{
    TPlayerSlot& slot = m_form.Slot(player);
    TcbDSMixerChannel* channel = slot.Channel;
    // Channels that are not playing keep their last meter readings.
    if (!channel || channel->State() != TChannelState::Playing)
        return;
    // One timer interval of frames: 44100 Hz × 100 ms / 1000 = 4410. At least 1 frame is read.
    const uint32_t frames = std::max<uint32_t>(1, uint32_t(channel->SampleRate()) *
                                                      uint32_t(m_form.TimerVU->interval()) / 1000);
    // Files with more than two channels are measured on their first two only.
    const int meterChannels = channel->Channels() > 1 ? 2 : 1;
    const int blockAlign = channel->BlockAlign();
    int level[2] = {0, 0};
    bool read = false;
    try {
        // Only the first returned region, Data1, is measured.
        const TPeekData peek = channel->PeekPlayData(0, uint32_t(blockAlign) * frames);
        // Right after a refill has caught up with the cursor there is nothing to look at;
        // the meters then keep their readings rather than flicker.
        read = blockAlign > 0 && peek.Length1 >= uint32_t(blockAlign);
        for (int d = 0; read && d < meterChannels; ++d)
            level[d] = PeakLevel(peek.Data1, peek.Length1, blockAlign, channel->Bits(), d, frames);
    } catch (...) {
        read = false;
    }
    // EndPeek runs whether or not the peek threw.
    channel->EndPeek();
    if (!read)
        return;
    // A one-channel file shows its level on both meters.
    if (meterChannels == 1)
        level[1] = level[0];

    // Pan type 0 feeds only the left meter, 1 only the right and 2 both; any other value zeroes
    // both.
    const uint8_t pan = PlayerInfo[player].PanType;
    const int volume = slot.Volume->value();
    slot.VULeft->setPosition(pan == 0 || pan == 2 ? ScaledLevel(level[0], volume) : 0);
    slot.VURight->setPosition(pan == 1 || pan == 2 ? ScaledLevel(level[1], volume) : 0);
    // The lead player's first-channel level, scaled by the common volume bar, drives both all-call
    // meters.
    if (player == AllCallLead) {
        const int common = ScaledLevel(level[0], m_form.ScrollBarCommVolume->value());
        m_form.VULeftComm->setPosition(common);
        m_form.VURightComm->setPosition(common);
    }
}
