#pragma once
// The sound-output layer that stands in for DirectSound: a list of sound cards, an
// opened card (TSoundDevice) and looping secondary buffers on it (TSoundBuffer).
// Back ends: PulseAudio (TPulseSoundOutput) and a silent one (TNullSoundOutput).
#include "WaveFormat.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class TSoundDevice;

// Outcome of a call into the layer. The mixer turns these into its result codes.
enum class ESoundResult {
    Ok,
    NoDriver,     // no server, or the card cannot be opened
    BufferLost,   // the card went away under the buffer
    BadFormat,    // a format the layer does not play
    InvalidParam, // a value out of range
    OutOfMemory,  // no room for another buffer
    Generic,      // the card's sound thread does not answer
};

// Every opened card plays 44100 Hz, 16-bit stereo; buffers are converted to it.
constexpr uint32_t SoundOutputRate = 44100;

// Microseconds of the steady clock: the output clock of the back ends that play in real
// time. Any thread, the sound thread too (no lock, no allocation).
int64_t SteadyClockUs();

class TSoundOutput
{
public:
    virtual ~TSoundOutput();

    // One entry per card, in the order the cards are opened by index; entry 0 is the
    // default output with an empty identifier. Both lists are the ones last taken by
    // UpdateCards() (main thread): they change only then.
    virtual QStringList CardNames() const = 0;
    virtual QStringList CardIds() const = 0;
    // Main thread: takes the newest card list the back end knows of (a sound server that
    // came after the start, a card plugged in or taken out); true when it differs from
    // the list before. A back end whose cards never change keeps its list.
    virtual bool UpdateCards() { return false; }
    // Opens card `index` (0 ≤ index < CardNames().size()).
    virtual ESoundResult Open(int index, std::shared_ptr<TSoundDevice>& device) = 0;
    // Milliseconds of ClockUs(), wrapping at 2^32: the channels' refill clock.
    uint32_t TickCount() const { return uint32_t(ClockUs() / 1000); }
    // Microseconds of the clock that a buffer's start time is given in (PlayAt): the
    // steady clock, or the silent back end's manual clock. Any thread.
    virtual int64_t ClockUs() const;
    // True when nothing can be heard (no sound server).
    virtual bool Silent() const { return false; }
    // False when the cards play only when told to (the silent back end's manual clock):
    // their users then do their periodic work when told to as well.
    virtual bool FreeRunning() const { return true; }
    // False while the sound server does not answer (any thread); cards cannot be opened
    // then, and the console may show a warning.
    virtual bool Available() const { return true; }
};
