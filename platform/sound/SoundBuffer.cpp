/*
 * Lets the main thread drive one looping buffer on an opened card. Reads and Lock() go straight to
 * the ring. Starting, timed stops, gains and cutting the queue go through the device's virtual
 * calls, so a back end that queues audio ahead of the card can adjust what it has queued. The
 * destructor takes the ring out of the device's renderer.
 */
#include "SoundBuffer.h"

#include "SoundDevice.h"
#include "SoundRing.h"

#include <algorithm>

TSoundBuffer::TSoundBuffer(std::shared_ptr<TSoundDevice> device, std::unique_ptr<TSoundRing> ring)
    : m_device(std::move(device)), m_ring(std::move(ring))
{
}

TSoundBuffer::~TSoundBuffer()
{
    // The ring is marked stopped before it leaves the renderer's slots.
    m_ring->SetPlaying(false);
    // A sound thread stuck in its pass still holds the ring: leave it rather than free
    // memory that may be read.
    if (!m_device->m_renderer.Detach(m_ring.get()))
        (void)m_ring.release();
}

const TWaveFormat& TSoundBuffer::Format() const
{
    return m_ring->Format();
}

uint32_t TSoundBuffer::Size() const
{
    return m_ring->Size();
}

bool TSoundBuffer::Lost() const
{
    return m_device->Lost();
}

bool TSoundBuffer::Playing() const
{
    return m_ring->Playing();
}

ESoundResult TSoundBuffer::Play()
{
    return PlayAt(0);
}

ESoundResult TSoundBuffer::PlayAt(int64_t startUs)
{
    if (Lost())
        return ESoundResult::BufferLost;
    // Only a stopped ring is started, so Play() on a playing buffer keeps the start time it
    // already has.
    if (!m_ring->Playing())
        m_device->StartRing(m_ring.get(), startUs);
    return ESoundResult::Ok;
}

void TSoundBuffer::StopAt(int64_t stopUs)
{
    m_device->StopRingAt(m_ring.get(), stopUs);
}

ESoundResult TSoundBuffer::Stop(bool cut, bool* dropped)
{
    if (dropped)
        *dropped = false;
    // Taken before the flag is cleared: a Stop() on a buffer that was already stopped never cuts
    // the card's queue.
    const bool wasPlaying = m_ring->Playing();
    m_ring->SetPlaying(false);
    // A mix that began before may still be reading the ring.
    if (!m_device->m_renderer.WaitForPass())
        return ESoundResult::Generic;
    if (cut && wasPlaying) {
        const bool queueDropped = m_device->CutQueue(m_ring.get());
        if (dropped)
            *dropped = queueDropped;
    }
    return ESoundResult::Ok;
}

int64_t TSoundBuffer::QueuedUs() const
{
    return m_device->QueuedUs();
}

uint32_t TSoundBuffer::Available() const
{
    return m_ring->Available();
}

uint64_t TSoundBuffer::Played() const
{
    return m_ring->Played();
}

ESoundResult TSoundBuffer::GetCurrentPosition(uint32_t& playCursor) const
{
    playCursor = m_ring->Cursor();
    return ESoundResult::Ok;
}

ESoundResult TSoundBuffer::SetCurrentPosition(uint32_t offset)
{
    // Valid offsets run from 0 to Size() - 1; with a Size() of 4096, 4095 is accepted and 4096 is
    // refused.
    if (offset >= m_ring->Size())
        return ESoundResult::InvalidParam;
    m_ring->SetCursor(offset);
    return ESoundResult::Ok;
}

ESoundResult TSoundBuffer::Lock(uint32_t offset, uint32_t bytes, TLock& lock)
{
    // A failed call leaves an empty lock, so an Unlock() of it publishes 0 bytes.
    lock = TLock{};
    if (Lost())
        return ESoundResult::BufferLost;
    const uint32_t size = m_ring->Size();
    // A lock may cover the whole ring (bytes == size), but never more.
    if (offset >= size || bytes == 0 || bytes > size)
        return ESoundResult::InvalidParam;
    lock.Data1 = m_ring->Data() + offset;
    // With size 1000, offset 900 and bytes 300: Length1 is 100 from Data + 900, and Data2 is the
    // ring's start with Length2 200.
    lock.Length1 = std::min(bytes, size - offset);
    if (lock.Length1 < bytes) {
        lock.Data2 = m_ring->Data();
        lock.Length2 = bytes - lock.Length1;
    }
    return ESoundResult::Ok;
}

void TSoundBuffer::Unlock(const TLock& lock)
{
    // Both parts are published as one count of bytes appended after the written audio.
    m_ring->Publish(lock.Length1 + lock.Length2);
}

ESoundResult TSoundBuffer::SetVolume(int32_t hundredthsDb)
{
    // Silence-ward only: from −10000 (−100 dB) up to 0 (full level).
    if (hundredthsDb < -10000 || hundredthsDb > 0)
        return ESoundResult::InvalidParam;
    m_volume = hundredthsDb;
    // Volume and pan are always sent together, so a change of one keeps the other.
    m_device->SetRingGains(m_ring.get(), m_volume, m_pan);
    return ESoundResult::Ok;
}

ESoundResult TSoundBuffer::SetPan(int32_t hundredthsDb)
{
    if (hundredthsDb < -10000 || hundredthsDb > 10000)
        return ESoundResult::InvalidParam;
    m_pan = hundredthsDb;
    m_device->SetRingGains(m_ring.get(), m_volume, m_pan);
    return ESoundResult::Ok;
}
