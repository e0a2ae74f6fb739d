#pragma once
// A player's transport by hand and what the channels show: the five transport buttons,
// seeking with the progress bar, the volume bars, the 200 ms position timer and the
// 100 ms level timer of the players' and the all-call page's meters. A part of
// TConsoleCore; runs on the main thread.
#include "CommType.h"

#include <QObject>
#include <cstdint>

class TConsoleCore;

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
    explicit TTransport(TConsoleCore& core);

    // A player's transport button. Ignored in timed mode.
    void ButtonClick(int player, TButtonTag tag);
    // The progress bar pressed (ignored in timed mode) and released at permille of the
    // file: the file plays on from there.
    void TrackBarPressed(int player);
    void TrackBarReleased(int player, int permille);
    // TimerDSMixer: elapsed times and progress.
    void PositionTick();
    // TimerVU: level meters. A player whose channel does not play (paused, stopped, or
    // waiting for its start) shows 0, and so does the all-call page with its lead player.
    void LevelTick();

private:
    void LevelOfPlayer(int player);
    // The meters of a player that does not sound fall to 0, told once.
    void MetersToZero(int player);

    TConsoleCore& m_core;
    bool m_metersLit[PlayerCount] = {};
    bool m_broadcastMetersLit = false;
};
