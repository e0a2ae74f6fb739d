#pragma once
// An opened sound card: one 44100 Hz 16-bit stereo output that plays from the opening
// until the last reference goes, silence when no buffer plays. Buffers are made on it.
//
// A note on threads: a device is opened, used and released on the main thread. Its
// back end runs the mix on a sound thread of its own and may mark the device lost from
// there (the server went away); Lost() may be read from any thread.
#include "SoundOutput.h"
#include "SoundRenderer.h"

#include <QString>
#include <atomic>
#include <memory>

class TSoundBuffer;
class TSoundRing;

class TSoundDevice : public std::enable_shared_from_this<TSoundDevice>
{
public:
    virtual ~TSoundDevice();
    TSoundDevice(const TSoundDevice&) = delete;
    TSoundDevice& operator=(const TSoundDevice&) = delete;

    int CardIndex() const { return m_cardIndex; }
    const QString& CardId() const { return m_cardId; }
    TWaveFormat PrimaryFormat() const { return TWaveFormat::Pcm(SoundOutputRate, 2, 16); }
    // The card can no longer play: every buffer on it is lost.
    bool Lost() const { return m_lost.load(std::memory_order_acquire); }
    // Breaks in the sound since the last call: the card played all the audio it had
    // before more came while a ring played (the back end's sound thread held up for
    // longer than its queue lasts). Any thread.
    uint32_t TakeBreaks() { return m_breaks.exchange(0, std::memory_order_relaxed); }

    // A looping buffer of `bytes` bytes in `format`, stopped, cursor 0, full volume,
    // centred, filled with silence.
    ESoundResult CreateBuffer(const TWaveFormat& format, uint32_t bytes,
                              std::unique_ptr<TSoundBuffer>& buffer);

protected:
    TSoundDevice(int cardIndex, const QString& cardId);
    void MarkLost() { m_lost.store(true, std::memory_order_release); }
    // The back end's sound thread: a break was heard (TakeBreaks()).
    void NoteBreak() { m_breaks.fetch_add(1, std::memory_order_relaxed); }
    // The back end's sound thread renders through this.
    TSoundRenderer& Renderer() { return m_renderer; }
    // Sets a ring playing from `startUs` on (0: at once); a back end that queues audio
    // ahead of the card may drop what it has queued, so that a ring due now is heard at
    // once.
    virtual void StartRing(TSoundRing* ring, int64_t startUs);
    // A playing ring falls silent from `stopUs` on (TSoundRing::NoStop: plays on); a back
    // end that queues audio ahead of the card takes the ring's audio from then on out of
    // what it has queued.
    virtual void StopRingAt(TSoundRing* ring, int64_t stopUs);
    // Sets a ring's volume and pan; a back end that queues audio ahead of the card
    // applies them to what it has queued as well, so that the change is heard at once.
    virtual void SetRingGains(TSoundRing* ring, int32_t volume, int32_t pan);
    // A ring was cut off (stopped before its end): a back end that queues audio ahead of
    // the card drops the queue, so that the cut is heard at once, or, while another ring
    // still plays (or waits for its start time) on the card, takes the cut ring's audio
    // out of the queue. True when the cut ring's queued audio is gone.
    virtual bool CutQueue(TSoundRing* /*ring*/) { return false; }
    // Microseconds from a frame written now until the card plays it (the queue ahead of
    // the card); any thread.
    virtual int64_t QueuedUs() const { return 0; }

private:
    friend class TSoundBuffer;

    int m_cardIndex;
    QString m_cardId;
    std::atomic<bool> m_lost{false};
    std::atomic<uint32_t> m_breaks{0};
    TSoundRenderer m_renderer;
};
