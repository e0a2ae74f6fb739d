#pragma once
// The PulseAudio back end (also what PipeWire desktops offer). Its cards are entry 0,
// "the default output" (the server's default sink, empty identifier), then every sink
// in the server's order with its description; identifiers are sink names. An opened
// card is one playback stream on its sink, 44100 Hz 16-bit stereo, from the opening
// until the card is released. A server that goes away makes the card lost.
//
// A note on threads: each opened card runs a PulseAudio threaded main loop; its write
// callback is the card's sound thread and only mixes (TSoundRenderer::Render), taking
// no lock, allocating nothing and never waiting. The stream and context state
// callbacks run there too and only mark the card lost. Everything else is main thread.
#include "SoundOutput.h"

#include <memory>

class TPulseSoundOutput : public TSoundOutput
{
public:
    // Asks `server` (empty: the usual one, $PULSE_SERVER or the user's socket) for its
    // sinks. nullptr when no server answers within the time.
    static std::shared_ptr<TPulseSoundOutput> Connect(const QString& server = {},
                                                      int timeoutMs = 2000);

    QStringList CardNames() const override { return m_names; }
    QStringList CardIds() const override { return m_ids; }
    ESoundResult Open(int index, std::shared_ptr<TSoundDevice>& device) override;

    static const char* const DefaultOutputName;

private:
    TPulseSoundOutput() = default;

    QString m_server;
    int m_timeoutMs = 2000;
    QStringList m_names;
    QStringList m_ids;
};
