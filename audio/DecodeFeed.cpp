/*
 * The feed's methods run on two sides. Open and ReadAhead run on the reading thread and decode
 * outside m_lock, taking the lock only to read the requests before a read and to publish the block
 * after it. Seek, Take, Abandon and the queries run under m_lock from any thread. Each Seek bumps
 * m_generation, so a block decoded for a place left meanwhile is thrown away.
 */
#include "DecodeFeed.h"

#include "AudioLog.h"

#include <algorithm>
#include <chrono>
#include <cstring>

TDecodeFeed::TDecodeFeed(const QString& fileName, uint32_t aheadMs)
    : m_fileName(fileName), m_aheadMs(aheadMs)
{
}

bool TDecodeFeed::Open()
{
    std::unique_ptr<TcbAudioFileReader> reader;
    QString failure;
    uint32_t code = 0;
    // Opening counts as a read under way, so ReadingSinceMs also shows a file that hangs while it
    // opens.
    m_readingSince.store(SteadyMs());
    try {
        reader = std::make_unique<TcbAudioFileReader>(m_fileName);
    } catch (const EAudioReadError& e) {
        failure = e.message();
        code = e.ErrorCode();
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    m_readingSince.store(0);
    const bool opened = reader != nullptr;
    if (opened) {
        m_reader = std::move(reader);
        m_format = m_reader->Format();
        m_length = m_reader->Length();
        m_lengthKnown = m_reader->LengthKnown();
        const uint32_t align = std::max<uint32_t>(m_format.BlockAlign, 1);
        // In 64 bits, as the ring's size; a rate the ring refuses is refused there.
        m_capacity = uint32_t(std::min<uint64_t>(
            uint64_t(m_format.AvgBytesPerSec) * m_aheadMs / 1000, UINT32_MAX / 2));
        // A quarter of the capacity, rounded down to whole frames and at least one frame: 176400
        // bytes per second and 1000 ms give capacity 176400 and chunk 44100.
        m_chunk = std::max<uint32_t>(m_capacity / 4 - m_capacity / 4 % align, align);
        m_opened.store(true);
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // This is set on failure too, so ReadAhead never tries to open again and WaitOpening
        // returns.
        m_openingDone = true;
        if (!opened) {
            m_failure = failure;
            m_failureCode = code;
        }
    }
    // WaitOpening's predicate reads m_openingDone under the lock, so this notification after
    // unlocking cannot be missed.
    m_openingOver.notify_all();
    return opened;
}

bool TDecodeFeed::WaitOpening(int ms) const
{
    std::unique_lock<std::mutex> wait(m_lock);
    return m_openingOver.wait_for(wait, std::chrono::milliseconds(ms),
                                  [&] { return m_openingDone; });
}

uint32_t TDecodeFeed::FailureCode() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failureCode;
}

TDecodeFeed::~TDecodeFeed() = default;

int64_t TDecodeFeed::SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool TDecodeFeed::ReadAhead()
{
    if (!m_opened.load()) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // After a failed open, m_openingDone stays true while m_opened stays false, so the
            // feed does nothing more.
            if (m_abandoned || m_openingDone)
                return false;
        }
        return Open();
    }
    uint64_t generation = 0;
    int64_t seekTo = -1;
    uint32_t room = 0;
    TBlock block;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_abandoned || !m_failure.isEmpty())
            return false;
        seekTo = m_seekTo;
        // Without a pending seek, nothing is read at the end or when not one more frame fits. A
        // pending seek is served even when the feed is full, because Seek emptied the blocks.
        if (seekTo < 0 && (m_endRead || m_staged + m_format.BlockAlign > m_capacity))
            return false;
        generation = m_generation;
        room = m_capacity - std::min(m_capacity, m_staged);
        // The buffer Take gave back is reused, so its capacity saves an allocation.
        block.Bytes.swap(m_spare);
    }
    QString failure;
    // The room is capped at the chunk, rounded down to whole frames, and is at least one frame:
    // chunk 44100, room 10002 and align 4 give 10000.
    const uint32_t want =
        std::max<uint32_t>(std::min(m_chunk, room) - std::min(m_chunk, room) % m_format.BlockAlign,
                           m_format.BlockAlign);
    m_readingSince.store(SteadyMs());
    try {
        if (seekTo >= 0)
            m_reader->Seek(seekTo);
        block.Bytes.resize(want);
        const uint32_t got = m_reader->Read(block.Bytes.data(), want);
        block.Bytes.resize(got);
        block.Start = m_reader->SampleStart();
        block.End = m_reader->SampleEnd();
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    m_readingSince.store(0);

    std::lock_guard<std::mutex> guard(m_lock);
    if (m_abandoned)
        return false;
    // The block is dropped, and m_seekTo, set by that Seek, stays for the next call.
    if (m_generation != generation)
        return true; // sought meanwhile: what was read belongs to the old place
    // This read made the seek, so it is no longer pending.
    m_seekTo = -1;
    if (!failure.isEmpty()) {
        qCWarning(kvAudio) << "reading" << m_reader->FileName() << "failed:" << failure;
        m_failure = failure;
        return false;
    }
    // A block shorter than asked is the end of the file.
    m_endRead = block.Bytes.size() < want;
    // An empty block is never queued: Take would take nothing from it and never pop it, so it
    // would stall the queue.
    if (!block.Bytes.empty()) {
        m_staged += uint32_t(block.Bytes.size());
        m_blocks.push_back(std::move(block));
    }
    return true;
}

void TDecodeFeed::Seek(int64_t time)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_blocks.clear();
    m_staged = 0;
    ++m_generation;
    // The time is clamped as in the reader's Seek: with length 5000000, a time of 7000000 becomes
    // 5000000 and -10 becomes 0.
    m_seekTo = m_lengthKnown ? std::clamp<int64_t>(time, 0, m_length) : std::max<int64_t>(time, 0);
    m_endRead = false;
    // Only after opening is the failure cleared; a failure to open stays, because ReadAhead does
    // not open again.
    if (m_opened.load())
        m_failure.clear(); // read again from the new place
}

TDecodeFeed::TTaken TDecodeFeed::Take(uint8_t* target, uint32_t bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    TTaken taken;
    if (m_blocks.empty())
        return taken;
    TBlock& block = m_blocks.front();
    const size_t left = block.Bytes.size() - block.Offset;
    // Only whole frames are taken: 10 bytes asked with align 4 take 8.
    bytes -= bytes % m_format.BlockAlign;
    taken.Bytes = uint32_t(std::min<size_t>(left, bytes));
    if (taken.Bytes == 0)
        return taken;
    std::memcpy(target, block.Bytes.data() + block.Offset, taken.Bytes);
    // The block's times shared out by its bytes.
    const double span = double(block.End - block.Start) / double(block.Bytes.size());
    taken.Start = block.Start + int64_t(double(block.Offset) * span);
    block.Offset += taken.Bytes;
    // The last piece ends exactly on the block's End, free of rounding.
    taken.End = block.Offset == block.Bytes.size()
                    ? block.End
                    : block.Start + int64_t(double(block.Offset) * span);
    m_staged -= taken.Bytes;
    if (block.Offset == block.Bytes.size()) {
        // The larger of the two buffers is kept for ReadAhead to reuse.
        if (m_spare.capacity() < block.Bytes.capacity())
            m_spare.swap(block.Bytes);
        m_blocks.pop_front();
    }
    return taken;
}

bool TDecodeFeed::Ended() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A seek still to be made means the end may move.
    return m_endRead && m_blocks.empty() && m_seekTo < 0;
}

QString TDecodeFeed::Failure() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failure;
}

void TDecodeFeed::Abandon()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_abandoned = true;
    m_blocks.clear();
    m_staged = 0;
    // m_reader is set before m_opened, so it exists here; Cancel stops a read under way.
    if (m_opened.load())
        m_reader->Cancel();
}
