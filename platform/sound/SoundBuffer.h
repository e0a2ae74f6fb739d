#pragma once
// A looping secondary buffer on an opened card, in its own PCM format: the stand-in for
// a DirectSound streaming buffer (play looping, stop, play cursor, lock a region, volume
// and pan in hundredths of a decibel). Unlike DirectSound's, it never plays audio twice:
// each Unlock() appends the locked bytes to the audio ahead of the cursor, and past the
// last byte written the buffer plays silence and its cursor waits. Setting the cursor
// forgets what was written ahead of it. When its card goes away the buffer is lost:
// Play() and Lock() then answer BufferLost.
//
// A note on threads: the buffer is made, played, stopped and freed on the main thread.
// Lock() and Unlock() may run on one other thread (the owner's refill worker) as long as
// the owner keeps the two from writing at once; they write only the free region from
// the end of the written audio up to the cursor. The card's sound thread reads the
// written audio ahead of the cursor and moves the cursor on. Stop() returns only when a
// mix in progress has let go of the ring, so that what is written after it is never
// read half-way by that mix.
#include "SoundOutput.h"

#include <memory>

class TSoundDevice;
class TSoundRing;

class TSoundBuffer
{
public:
    ~TSoundBuffer();
    TSoundBuffer(const TSoundBuffer&) = delete;
    TSoundBuffer& operator=(const TSoundBuffer&) = delete;

    // A locked region: a second part when it wraps past the end of the ring.
    struct TLock {
        uint8_t* Data1 = nullptr;
        uint32_t Length1 = 0;
        uint8_t* Data2 = nullptr;
        uint32_t Length2 = 0;
    };

    const TWaveFormat& Format() const;
    uint32_t Size() const;
    const std::shared_ptr<TSoundDevice>& Device() const { return m_device; }
    bool Lost() const;
    bool Playing() const;

    ESoundResult Play(); // always looping
    // Plays from the moment `startUs` (the output's clock, TSoundOutput::ClockUs()) on:
    // the card plays silence until then; a moment already past plays at once.
    ESoundResult PlayAt(int64_t startUs);
    // A playing buffer falls silent from the moment `stopUs` (the output's clock) on, its
    // cursor where it got to; a later Play() or PlayAt() lifts it.
    void StopAt(int64_t stopUs);
    // Stops; the cursor stays. With `cut`, what the card has queued of this buffer and
    // not yet played is dropped (the operator's stop, a pause, a seek), unless another
    // buffer plays on the card; without it (the end of the audio) the queue plays out.
    // `dropped` tells whether the queue was dropped.
    ESoundResult Stop(bool cut = false, bool* dropped = nullptr);
    // Microseconds until audio written now is heard (the card's queue).
    int64_t QueuedUs() const;
    ESoundResult GetCurrentPosition(uint32_t& playCursor) const;
    // Bytes written ahead of the cursor not yet played; bytes played since the buffer was
    // made (only grows).
    uint32_t Available() const;
    uint64_t Played() const;
    ESoundResult SetCurrentPosition(uint32_t offset);
    ESoundResult Lock(uint32_t offset, uint32_t bytes, TLock& lock);
    void Unlock(const TLock& lock);
    ESoundResult SetVolume(int32_t hundredthsDb); // −10000..0
    ESoundResult SetPan(int32_t hundredthsDb);    // −10000 (left only)..10000 (right only)
    int32_t Volume() const { return m_volume; }
    int32_t Pan() const { return m_pan; }

private:
    friend class TSoundDevice;
    TSoundBuffer(std::shared_ptr<TSoundDevice> device, std::unique_ptr<TSoundRing> ring);

    std::shared_ptr<TSoundDevice> m_device;
    std::unique_ptr<TSoundRing> m_ring;
    int32_t m_volume = 0;
    int32_t m_pan = 0;
};
