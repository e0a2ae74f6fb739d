#pragma once
// The PulseAudio back end (also what PipeWire desktops offer). Its cards are entry 0,
// "默认输出", the default output (the server's default sink, empty identifier), then every sink
// in the server's order with its description; identifiers are sink names. An opened
// card is one playback stream on its sink, 44100 Hz 16-bit stereo, from the opening
// until the card is released. A server that goes away makes the card lost; a stream on
// a named sink is never moved by the server to another one: when its sink goes away the
// card is lost too. Create() gives an output even when no server answers yet: it then
// has only the default output, and a watch thread asks for the server every second,
// logging while there is none, until it answers (Available()); while it answers, the
// watch sleeps until its connection fails. The watch reads the server's sinks again
// whenever it connects and whenever a sink is added or removed, and holds the list for
// UpdateCards(); a server that goes away leaves the list as it was. The list is read before
// Available() turns true, so that whoever sees the server answer finds its cards.
//
// A note on threads: each opened card runs a PulseAudio threaded main loop; its write
// callback is the card's sound thread and only mixes (TSoundRenderer::Render), taking
// no lock, allocating nothing and never waiting. The stream and context state
// callbacks run there too and only mark the card lost. The watch connection's own
// state and subscription callbacks (its loop's thread) only give the watch a reason to
// look (WakeWatch). The watch thread writes the newest card list under a lock of its own
// (m_cardsMutex); UpdateCards() takes it on the main thread. Everything else is main
// thread.
#include "SoundOutput.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class TPulseSoundOutput : public TSoundOutput
{
public:
    // Asks `server` (empty: the usual one, $PULSE_SERVER or the user's socket) for its
    // sinks. nullptr when no server answers within the time.
    static std::shared_ptr<TPulseSoundOutput> Connect(const QString& server = {},
                                                      int timeoutMs = 2000);
    // As Connect(), but an output in any case, watching the server for as long as it lives.
    static std::shared_ptr<TPulseSoundOutput> Create(const QString& server = {},
                                                     int timeoutMs = 2000);
    ~TPulseSoundOutput() override;

    QStringList CardNames() const override { return m_names; }
    QStringList CardIds() const override { return m_ids; }
    bool UpdateCards() override;
    ESoundResult Open(int index, std::shared_ptr<TSoundDevice>& device) override;
    bool Available() const override { return m_available.load(); }
    // A sink was added or removed (the watch connection's thread): the watch reads the
    // sinks again.
    void SinksChanged();
    // The watch connection failed (its thread): the watch looks at the server again.
    void ConnectionChanged();

    static const char* const DefaultOutputName;

private:
    TPulseSoundOutput() = default;
    void Watch();
    // Sets one of the watch's reasons to look (under its lock) and wakes it.
    void WakeWatch(bool& reason);
    // Watch thread: the server's sinks were read (names and identifiers, the default
    // output first).
    void KeepCards(const QStringList& names, const QStringList& ids);

    std::atomic<bool> m_available{true};
    std::thread m_watch;
    std::mutex m_watchMutex; // guards the three below
    std::condition_variable m_watchWake;
    bool m_stopWatch = false;
    bool m_readSinks = false;
    bool m_lookAgain = false;
    QString m_server;
    int m_timeoutMs = 2000;
    QStringList m_names; // main thread
    QStringList m_ids;
    std::mutex m_cardsMutex; // guards the three below
    QStringList m_newestNames;
    QStringList m_newestIds;
    bool m_cardsRead = false; // a list waits for UpdateCards()
};
