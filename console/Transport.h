#pragma once
// A player's transport by hand and what the channels show: the five transport buttons,
// the progress bar with its seek, the volume bars, the 200 ms position timer and the
// 100 ms level timer of the players' and the all-call page's meters.
#include <QObject>
#include <cstdint>

class TCardMainForm;
class TPlayback;

// The reading of one channel of the audio about to be played: the largest deviation of
// the most significant byte of channel's samples from the centre, as
// Trunc(sqrt(e / 128) * 100), 0..100. At most frameLimit frames are looked at; no audio
// reads 0.
int PeakLevel(const uint8_t* data, uint32_t bytes, int blockAlign, int bits, int channel,
              uint32_t frameLimit);
// A reading scaled by a volume bar's position (-5000..0): full at 0, none at -5000.
int ScaledLevel(int level, int volume);

class TTransport : public QObject
{
    Q_OBJECT
public:
    TTransport(TCardMainForm& form, TPlayback& playback);

    // Button Tag: 1 play, 2 pause, 3 stop and close, 4 previous, 5 next.
    void ButtonClick(int player, int tag);
    void TrackBarPressed(int player);
    void TrackBarReleased(int player);
    void VolumeChanged(int player, int value);
    void CommVolumeChanged(int value);
    // TimerDSMixer: elapsed labels and progress bars.
    void PositionTick();
    // TimerVU: level meters.
    void LevelTick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LevelOfPlayer(int player);

    TCardMainForm& m_form;
    TPlayback& m_playback;
};
