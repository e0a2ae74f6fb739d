#pragma once
// The silent back end: cards that consume their buffers like a real card but send the
// sound nowhere. In real time each opened card has a thread that mixes every 20 ms; on
// the manual clock nothing moves until Advance() is called, which is how tests move the
// play cursors and the refill clock together.
//
// A note on threads: on the real-time clock every opened card mixes on a thread of its
// own (its sound thread). On the manual clock the mix runs inside Advance(), on the
// caller's thread. Everything else runs on the main thread.
#include "SoundOutput.h"

#include <QByteArray>
#include <QList>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class TNullSoundDevice;

class TNullSoundOutput : public TSoundOutput
{
public:
    enum TClock { RealTime, Manual };

    // One card per name; entry 0 has the empty identifier.
    TNullSoundOutput(const QStringList& cardNames, TClock clock);
    ~TNullSoundOutput() override;

    QStringList CardNames() const override { return m_names; }
    QStringList CardIds() const override;
    bool UpdateCards() override;
    // Tests: the cards change (plugged in or out) to `cardNames`; UpdateCards() takes them.
    void ChangeCards(const QStringList& cardNames) { m_newNames = cardNames; }
    ESoundResult Open(int index, std::shared_ptr<TSoundDevice>& device) override;
    int64_t ClockUs() const override;
    bool Silent() const override { return true; }
    bool FreeRunning() const override { return m_clock == RealTime; }

    // Manual clock: every open card plays `frames` frames at 44100 Hz and the tick
    // count moves on by as much time.
    void Advance(uint32_t frames);
    // Manual clock, for tests: keep what each card plays (16-bit stereo).
    void SetCapture(bool on) { m_capture = on; }
    QByteArray Captured(int cardIndex) const;
    void ClearCapture();

    // Tests: every open card goes away, as when a sound server stops.
    void LoseCards();
    // Tests: whether a sound server answers (Available()).
    void SetAnswering(bool answering) { m_answering = answering; }
    bool Available() const override { return m_answering; }

    // The card index of the latest Open() calls, in order: at most OpenedCardsKept of
    // them, so that a back end that runs for months does not grow.
    static constexpr qsizetype OpenedCardsKept = 256;
    const QList<int>& OpenedCards() const { return m_opened; }
    // Cards open now.
    int OpenDeviceCount() const;

private:
    QStringList m_names;
    std::optional<QStringList> m_newNames;
    TClock m_clock;
    std::atomic<uint64_t> m_frames{0}; // manual clock
    bool m_capture = false;
    bool m_answering = true;
    QList<int> m_opened;
    std::vector<std::weak_ptr<TNullSoundDevice>> m_devices;
    std::vector<QByteArray> m_captured;
};
