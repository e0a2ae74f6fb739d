#pragma once
// A player's transport by hand and what the channels show: play, pause, stop, previous
// and next, seeking to a position, the 200 ms position timer and the 100 ms level timer
// of the players' and the all-call page's meters. A part of TConsoleCore; runs on the
// main thread.
#include "CommType.h"

#include <QObject>

class TcbDSMixerChannel;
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

    // A player's transport, each ignored in timed mode. Without an open file only Play
    // acts: it starts the manual list's selected entry. Play plays the open file on,
    // Pause pauses it, Stop stops it and lets go of it, Previous and Next step through
    // the manual list.
    void Play(int player);
    void Pause(int player);
    void Stop(int player);
    void Previous(int player);
    void Next(int player);
    // Seeking: the operator takes hold of the position (ignored in timed mode; the
    // position is not shown to it meanwhile), and the open file plays on from `ms`
    // (ignored in timed mode), or is let go of unmoved.
    void BeginSeek(int player);
    void SeekTo(int player, int ms);
    void EndSeek(int player);
    // TimerDSMixer: elapsed times and progress.
    void PositionTick();
    // TimerVU: level meters. A player whose channel does not play (paused, stopped, or
    // waiting for its start) shows 0, and so does the all-call page with its lead player.
    void LevelTick();

private:
    void LevelOfPlayer(int player);
    // Calls `action` on the player's channel when it holds a file that is there (a
    // refusal is logged as `what`); otherwise, with startWhenClosed, starts the manual
    // list.
    template <typename Action>
    void OnOpenFile(int player, const char* what, Action action, bool startWhenClosed = false);
    // The meters of a player that does not sound fall to 0, told once.
    void MetersToZero(int player);

    TConsoleCore& m_core;
    bool m_metersLit[PlayerCount] = {};
    bool m_broadcastMetersLit = false;
};
