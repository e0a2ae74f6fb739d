/*
 * Makes buffers on a card and sets their rings' state for play, stop and gains. Each buffer holds
 * a shared reference to the device, so the device outlives its buffers. Back ends override the
 * ring calls to adjust their own queues.
 */
#include "SoundDevice.h"

#include "SoundBuffer.h"

TSoundDevice::TSoundDevice(int cardIndex, const QString& cardId)
    : m_cardIndex(cardIndex), m_cardId(cardId)
{
}

TSoundDevice::~TSoundDevice() = default;

ESoundResult TSoundDevice::CreateBuffer(const TWaveFormat& format, uint32_t bytes,
                                        std::unique_ptr<TSoundBuffer>& buffer)
{
    // On any failure the caller gets a null buffer.
    buffer.reset();
    if (Lost())
        return ESoundResult::BufferLost;
    ESoundResult result = ESoundResult::Ok;
    std::unique_ptr<TSoundRing> ring = TSoundRing::Create(format, bytes, result);
    if (!ring)
        return result;
    // All MaxRings places are taken; the ring is freed here when it goes out of scope.
    if (!m_renderer.Attach(ring.get()))
        return ESoundResult::OutOfMemory;
    // shared_from_this() needs the device to be owned by a shared_ptr.
    buffer.reset(new TSoundBuffer(shared_from_this(), std::move(ring)));
    return ESoundResult::Ok;
}

void TSoundDevice::StartRing(TSoundRing* ring, int64_t startUs)
{
    ring->SetPlaying(true, startUs);
}

void TSoundDevice::StopRingAt(TSoundRing* ring, int64_t stopUs)
{
    ring->SetStopTime(stopUs);
}

void TSoundDevice::SetRingGains(TSoundRing* ring, int32_t volume, int32_t pan)
{
    ring->SetGains(volume, pan);
}
