#include "cbDSMixerChannel.h"

#include "AudioLog.h"

#include "sound/SoundBuffer.h"
#include "sound/SoundDevice.h"
#include "sound/SoundRing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <pthread.h>

void TPositionTimes::Clear()
{
    *this = TPositionTimes();
}

void TPositionTimes::Add(uint32_t startOffset, uint32_t endOffset, int64_t startTime,
                         int64_t endTime)
{
    if (startTime > endTime)
        throw EAssertionFailed(QStringLiteral("Internal Error: Time Start higher then Time End"));
    if (endOffset <= startOffset)
        throw EAssertionFailed(
            QStringLiteral("Internal Error: Position Start not inferior to Position End"));
    m_positions[m_next] = {int32_t(startOffset), int32_t(endOffset)};
    m_times[m_next] = {startTime, endTime};
    m_next = (m_next + 1) % Count;
}

uint32_t TPositionTimes::TimeAt(uint32_t offset) const
{
    // Newest first: older entries for the same offsets describe overwritten audio.
    const int32_t at = int32_t(offset);
    for (int i = (m_next + Count - 1) % Count; i != m_next; i = (i + Count - 1) % Count) {
        const auto& range = m_positions[i];
        if (range.Start <= at && at < range.End) {
            const auto& times = m_times[i];
            const double share = double(at - range.Start) / double(range.End - range.Start);
            const int64_t time =
                times.Start + int64_t(std::trunc(share * double(times.End - times.Start)));
            return uint32_t(time / 10000);
        }
    }
    throw EAssertionFailed(QStringLiteral("Internal Error: unable to GetPosTime"));
}

TcbDSMixerChannel::TcbDSMixerChannel(TcbDSMixer* mixer, QObject* parent)
    : QObject(parent), m_mixer(mixer)
{
    ResetRunState();
    m_timer.setInterval(int(TimerInterval));
    connect(&m_timer, &QTimer::timeout, this, &TcbDSMixerChannel::Tick);
    m_mixer->AddChannel(this);
    if (m_mixer->Output()->FreeRunning())
        m_worker = std::thread([this] { RunWorker(); });
}

TcbDSMixerChannel::~TcbDSMixerChannel()
{
    StopWorker();
    m_mixer->RemoveChannel(this);
    m_timer.stop();
    ReleaseBuffer();
    CloseFile();
}

void TcbDSMixerChannel::StopWorker()
{
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(m_workerMutex);
        m_workerStop = true;
    }
    m_workerWake.notify_one();
    m_worker.join();
}

// Refills the ring every WorkerInterval while the channel plays; between plays it sleeps
// until the channel starts again (WakeWorker).
void TcbDSMixerChannel::RunWorker()
{
    pthread_setname_np(pthread_self(), "kv-decode");
    std::unique_lock<std::mutex> wait(m_workerMutex);
    bool idle = true;
    while (!m_workerStop) {
        const uint64_t calls = m_workerCalls;
        const auto called = [&] { return m_workerStop || m_workerCalls != calls; };
        if (idle)
            m_workerWake.wait(wait, called);
        else
            m_workerWake.wait_for(wait, std::chrono::milliseconds(WorkerInterval), called);
        if (m_workerStop)
            break;
        const uint64_t seen = m_workerCalls;
        wait.unlock();
        bool playing = false;
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            // A lost buffer is left to the main thread's next tick; the channel is
            // started again after it.
            playing =
                m_state == TChannelState::Playing && m_buffer && m_primed && !m_buffer->Lost();
            try {
                if (playing)
                    RefillDue();
            } catch (const std::exception& e) {
                qCWarning(kvAudio) << "refill of" << m_fileName << "failed:" << e.what();
            }
        }
        wait.lock();
        // A start after the look above is not missed: it counted a call.
        idle = !playing && m_workerCalls == seen;
    }
}

void TcbDSMixerChannel::WakeWorker()
{
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(m_workerMutex);
        ++m_workerCalls;
    }
    m_workerWake.notify_one();
}

TChannelState TcbDSMixerChannel::State() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_reader ? m_state : TChannelState::Closed;
}

void TcbDSMixerChannel::ResetRunState()
{
    m_memory.reset();
    m_endThreshold = 0;
    m_silenceChunk = 0;
    m_state = TChannelState::Stopped;
    m_writePosition = 0;
    m_primed = false;
    m_endMark = -1;
    m_endNear = false;
    m_peek.store(false);
    m_endWritten = -1;
    m_writtenSincePrime = 0;
    m_waitingForCard = false;
}

void TcbDSMixerChannel::CloseFile()
{
    m_reader.reset();
    m_volume = 0;
    m_pan = 0;
    m_fileName.clear();
    m_duration = 0;
}

void TcbDSMixerChannel::Open(const QString& fileName)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    ReleaseBuffer();
    CloseFile();
    if (fileName.isEmpty())
        return;
    auto reader = std::make_unique<TcbAudioFileReader>(fileName);
    const TWaveFormat& format = reader->Format();
    // A length the decoder does not know is 0: the file plays to its end all the same.
    const int64_t duration = std::clamp<int64_t>(reader->Length() / 10000, 0, INT32_MAX);
    // A refused file is not kept: the channel stays closed.
    if (reader->LengthKnown() && duration == 0)
        throw EMixerChannelError(QStringLiteral("Audio file is empty."));
    if (format.Channels != 1 && format.Channels != 2)
        throw EMixerChannelError(QStringLiteral("Invalid number of channels."));
    if (format.BitsPerSample != 8 && format.BitsPerSample != 16)
        throw EMixerChannelError(QStringLiteral("Invalid number of bits per sample."));
    m_duration = uint32_t(duration);
    m_sampleRate = format.SamplesPerSec;
    m_channels = format.Channels;
    m_bits = format.BitsPerSample;
    m_blockAlign = format.BlockAlign;
    m_reader = std::move(reader);
    m_fileName = fileName;
}

void TcbDSMixerChannel::EnsureBuffer()
{
    if (m_buffer)
        return;
    if (!m_reader)
        throw EMixerChannelError(QStringLiteral("No file opened"));
    // The card first: opening it again after it went away releases this channel's
    // buffer state too.
    TSoundDevice* card = m_mixer->DirectSound();
    const TWaveFormat& format = m_reader->Format();
    // In 64 bits: a second of audio times a few thousand passes 32 bits.
    const uint64_t bytesPerSecond = format.AvgBytesPerSec;
    uint64_t bufferSize = bytesPerSecond * BufferTime / 1000;
    bufferSize -= bufferSize % format.BlockAlign;
    if (bufferSize == 0 || bufferSize > UINT32_MAX)
        throw EMixerChannelError(QStringLiteral("Invalid sample rate."));
    m_bufferSize = uint32_t(bufferSize);
    m_endThreshold = uint32_t(bufferSize * 40 / 100);
    // Silence written ahead while the memory copy is read: 0.8 s.
    uint64_t silenceChunk = bytesPerSecond * (TimerInterval * 200) / 100000;
    silenceChunk -= silenceChunk % format.BlockAlign; // whole frames at any rate
    m_silenceChunk = uint32_t(silenceChunk);
    m_memory.reset(new uint8_t[m_bufferSize]);
    std::memset(m_memory.get(), SilenceByte(), m_bufferSize);

    std::unique_ptr<TSoundBuffer> buffer;
    CheckSoundResult(card->CreateBuffer(format, m_bufferSize, buffer));
    CheckSoundResult(buffer->SetVolume(m_volume));
    CheckSoundResult(buffer->SetPan(m_pan));
    m_buffer = std::move(buffer);
}

uint32_t TcbDSMixerChannel::PlayCursor() const
{
    uint32_t cursor = 0;
    CheckSoundResult(m_buffer->GetCurrentPosition(cursor));
    return cursor;
}

bool TcbDSMixerChannel::Refill()
{
    EnsureBuffer();
    if (!m_primed) {
        // The whole ring lies ahead of the cursor; the write position stays 0.
        m_playedAtPrime = m_buffer->Played();
        m_writtenSincePrime = 0;
        m_endWritten = -1;
        if (!FillRegion(0, m_bufferSize))
            return false;
        m_primed = true;
        return true;
    }
    // What the card has played since the last refill is free to be written again.
    const uint32_t free = m_bufferSize - std::min(m_bufferSize, m_buffer->Available());
    if (m_peek.load()) {
        // The memory copy is being read: only keep the buffer from running dry.
        if (m_bufferSize - free >= m_silenceChunk || free < m_silenceChunk)
            return true;
        return WriteAhead(m_silenceChunk, false);
    }
    return free == 0 || WriteAhead(free, true);
}

bool TcbDSMixerChannel::WriteAhead(uint32_t length, bool fromFile)
{
    // Split where the ring ends.
    const auto write = [&](uint32_t offset, uint32_t part) {
        return fromFile ? FillRegion(offset, part) : WriteSilence(offset, part);
    };
    const uint32_t first = std::min(length, m_bufferSize - m_writePosition);
    if (!write(m_writePosition, first))
        return false;
    if (first < length && !write(0, length - first))
        return false;
    m_writePosition += length;
    if (m_writePosition >= m_bufferSize)
        m_writePosition -= m_bufferSize;
    return true;
}

bool TcbDSMixerChannel::RefillDue()
{
    if (m_endMark != -1) {
        int64_t distance = int64_t(m_endMark) - PlayCursor();
        if (distance <= 0)
            distance += m_bufferSize;
        if (distance <= m_endThreshold)
            m_endNear = true;
    }
    return Refill();
}

bool TcbDSMixerChannel::FillRegion(uint32_t offset, uint32_t length)
{
    if (length == 0)
        return true;
    uint32_t at = offset;
    int64_t remaining = length;
    while (remaining > 0) {
        uint8_t* target = m_memory.get() + at;
        if (m_endMark == -1) {
            const uint32_t n = m_reader->Read(target, uint32_t(remaining));
            if (n > 0) {
                m_positions.Add(at, at + n, m_reader->SampleStart(), m_reader->SampleEnd());
                remaining -= n;
            }
            if (remaining > 0) {
                // The file has ended inside this region.
                at += n;
                m_endMark = int32_t(at);
                m_endWritten = int64_t(m_writtenSincePrime) + (at - offset);
                m_reader->Seek(0);
            }
        } else {
            std::memset(target, SilenceByte(), size_t(remaining));
            m_positions.Add(at, at + uint32_t(remaining), m_reader->SampleEnd(),
                            m_reader->SampleEnd());
            remaining = 0;
        }
    }
    if (!WriteBuffer(offset, length, m_memory.get() + offset))
        return false;
    m_writtenSincePrime += length;
    return true;
}

bool TcbDSMixerChannel::WriteSilence(uint32_t offset, uint32_t length)
{
    if (!WriteBuffer(offset, length, nullptr))
        return false;
    m_writtenSincePrime += length;
    m_positions.Add(offset, offset + length, m_reader->SampleEnd(), m_reader->SampleEnd());
    return true;
}

bool TcbDSMixerChannel::WriteBuffer(uint32_t offset, uint32_t length, const uint8_t* source)
{
    TSoundBuffer::TLock lock;
    const ESoundResult result = m_buffer->Lock(offset, length, lock);
    if (result == ESoundResult::BufferLost)
        return false;
    CheckSoundResult(result);
    if (lock.Length1 != length) {
        m_buffer->Unlock(TSoundBuffer::TLock{});
        throw EAssertionFailed(QStringLiteral("Locked different size from requested"));
    }
    if (source)
        std::memcpy(lock.Data1, source, length);
    else
        std::memset(lock.Data1, SilenceByte(), length);
    m_buffer->Unlock(lock);
    return true;
}

void TcbDSMixerChannel::Tick()
{
    try {
        DoTick();
    } catch (const std::exception& e) {
        // The next tick tries again.
        qCWarning(kvAudio) << "refill of" << m_fileName << "failed:" << e.what();
    }
}

void TcbDSMixerChannel::DoTick()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_waitingForCard) {
        m_mixer->TryReopen();
        return;
    }
    if (!m_buffer)
        return;
    if (m_buffer->Lost()) {
        BufferLost();
        return;
    }
    const auto passedEnd = [&] {
        if (m_endNear) {
            int64_t distance = int64_t(m_endMark) - PlayCursor();
            if (distance <= 0)
                distance += m_bufferSize;
            if (distance > m_endThreshold)
                return true;
        }
        // A tick that came very late (a blocked main thread) may find the cursor a lap on.
        return m_endWritten >= 0 &&
               m_buffer->Played() - m_playedAtPrime >= uint64_t(m_endWritten) + m_bufferSize;
    };
    if (m_primed && passedEnd()) {
        // The cursor has passed the end of the file's audio; its last part may still be
        // on its way to the card and plays out.
        StopLocked(false);
        if (OnEnd)
            OnEnd(this);
        return;
    }
    if (m_worker.joinable())
        return; // the worker refills
    const uint32_t now = m_mixer->Output()->TickCount();
    if (now - m_lastRefillTick >= TimerInterval) {
        m_lastRefillTick = now;
        if (!RefillDue())
            BufferLost();
    }
}

void TcbDSMixerChannel::Play()
{
    PlayAt(0);
}

void TcbDSMixerChannel::PlayIn(int delayMs)
{
    // The moment is fixed before the buffer is filled, which takes its time.
    PlayAt(m_mixer->Output()->ClockUs() + int64_t(delayMs) * 1000);
}

void TcbDSMixerChannel::PlayAt(int64_t startUs)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_state == TChannelState::Playing && (m_buffer || m_waitingForCard))
        return;
    try {
        EnsureBuffer();
    } catch (const EDirectXError& e) {
        // No card to play on (no sound server, the card unplugged): wait for it.
        if (!m_reader || (e.ErrorCode() != DSResult::NoDriver &&
                          e.ErrorCode() != DSResult::BufferLost))
            throw;
        WaitForCard(CardMissingReason());
        return;
    }
    if (!m_primed && !Refill()) {
        BufferLost(); // lost while priming
        return;
    }
    const ESoundResult result = m_buffer->PlayAt(startUs);
    if (result == ESoundResult::BufferLost) {
        BufferLost();
        return;
    }
    CheckSoundResult(result);
    m_state = TChannelState::Playing;
    m_timer.start();
    WakeWorker();
}

void TcbDSMixerChannel::StopAt(int64_t stopUs)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_buffer)
        m_buffer->StopAt(stopUs);
}

void TcbDSMixerChannel::LiftStop()
{
    StopAt(TSoundRing::NoStop);
}

void TcbDSMixerChannel::Pause()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_waitingForCard) {
        // Nothing plays: the place is kept, and the card is no longer waited for.
        if (m_state == TChannelState::Playing)
            m_state = TChannelState::Paused;
        m_timer.stop();
        return;
    }
    EnsureBuffer();
    if (m_state != TChannelState::Playing)
        return;
    m_timer.stop();
    // The card's queue is dropped with the cut: the place heard lies that much behind the
    // cursor, and playing on starts there (the ring is filled afresh from it).
    const int64_t queuedUs = m_buffer->QueuedUs();
    bool dropped = false;
    CheckSoundResult(m_buffer->Stop(true, &dropped));
    m_state = TChannelState::Paused;
    if (!dropped || queuedUs <= 0 || !m_primed)
        return;
    const uint64_t playedBytes = m_buffer->Played() - m_playedAtPrime;
    const int64_t playedMs = int64_t(playedBytes * 1000 / m_reader->Format().AvgBytesPerSec);
    const int64_t droppedMs = std::min(queuedUs / 1000, playedMs);
    if (droppedMs <= 0)
        return;
    const int64_t heard = std::max<int64_t>(0, int64_t(m_positions.TimeAt(PlayCursor())) - droppedMs);
    StopLocked(false);
    m_reader->Seek(heard * 10000);
    m_state = TChannelState::Paused;
}

void TcbDSMixerChannel::Stop()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    StopLocked(true);
}

void TcbDSMixerChannel::StopLocked(bool cut)
{
    if (!m_buffer) {
        if (m_waitingForCard) {
            m_timer.stop();
            m_waitingForCard = false;
            m_state = TChannelState::Stopped;
            m_reader->Seek(0);
        }
        return;
    }
    m_timer.stop();
    CheckSoundResult(m_buffer->Stop(cut));
    m_state = TChannelState::Stopped;
    CheckSoundResult(m_buffer->SetCurrentPosition(0));
    m_writePosition = 0;
    m_reader->Seek(0);
    m_primed = false;
    m_endMark = -1;
    m_endNear = false;
    m_endWritten = -1;
}

void TcbDSMixerChannel::SetPosition(int ms)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_reader)
        return;
    StopLocked(true);
    m_reader->Seek(int64_t(std::max(ms, 0)) * 10000);
}

int TcbDSMixerChannel::Position()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_primed) {
        if (!m_buffer)
            throw EAssertionFailed(QStringLiteral("Assertion failure"));
        return int(m_positions.TimeAt(PlayCursor()));
    }
    if (m_reader)
        return int(m_reader->Position() / 10000);
    return 0;
}

void TcbDSMixerChannel::SetVolume(int volume)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_volume = volume;
    if (m_buffer)
        CheckSoundResult(m_buffer->SetVolume(volume));
}

void TcbDSMixerChannel::SetPan(int pan)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_pan = pan;
    if (m_buffer)
        CheckSoundResult(m_buffer->SetPan(pan));
}

TPeekData TcbDSMixerChannel::PeekPlayData(uint32_t offset, uint32_t count)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_peek.store(false);
    TPeekData peek;
    if (!m_primed)
        return peek;
    const uint32_t cursor = PlayCursor();
    int64_t available = m_writePosition >= cursor
                            ? int64_t(m_writePosition) - cursor
                            : int64_t(m_writePosition) + m_bufferSize - cursor;
    available -= offset;
    if (available < 1)
        return peek;
    count = uint32_t(std::min<int64_t>(count, available));
    uint32_t start = offset + cursor;
    if (start >= m_bufferSize)
        start -= m_bufferSize;
    peek.Data1 = m_memory.get() + start;
    peek.Length1 = m_bufferSize - start;
    if (peek.Length1 < count) {
        peek.Data2 = m_memory.get();
        peek.Length2 = count - peek.Length1;
    } else {
        peek.Length1 = count;
    }
    m_peek.store(true);
    return peek;
}

void TcbDSMixerChannel::ReleaseBuffer()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_timer.stop();
    if (m_buffer) {
        try {
            StopLocked(true);
        } catch (const std::exception& e) {
            // Released all the same; the run state is reset below.
            qCWarning(kvAudio) << "stopping" << m_fileName << "on release failed:" << e.what();
        }
        m_buffer.reset();
    }
    ResetRunState();
}

void TcbDSMixerChannel::BufferLost()
{
    SuspendForCard();
    m_mixer->NoteCardLost(CardMissingReason());
    if (OnBufferLost)
        OnBufferLost(this);
}

QString TcbDSMixerChannel::CardMissingReason() const
{
    return m_mixer->Output()->Available() ? QStringLiteral("the card or its sound server went away")
                                          : QStringLiteral("the sound server does not answer");
}

void TcbDSMixerChannel::WaitForCard(const QString& reason)
{
    m_state = TChannelState::Playing;
    m_waitingForCard = true;
    m_timer.start();
    m_mixer->NoteCardLost(reason);
}

void TcbDSMixerChannel::SuspendForCard()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_buffer)
        return;
    const TChannelState state = m_state;
    int64_t place = m_reader ? m_reader->Position() : 0;
    if (m_primed) {
        try {
            place = int64_t(m_positions.TimeAt(PlayCursor())) * 10000;
        } catch (const std::exception& e) {
            qCWarning(kvAudio) << "no place known in" << m_fileName << ":" << e.what();
        }
    }
    ReleaseBuffer();
    if (!m_reader)
        return;
    m_reader->Seek(place);
    if (state == TChannelState::Playing || state == TChannelState::Paused) {
        m_state = state;
        m_waitingForCard = true;
        if (state == TChannelState::Playing)
            m_timer.start(); // its ticks ask the mixer for the card
    }
}

void TcbDSMixerChannel::CardBack()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_waitingForCard)
        return;
    m_waitingForCard = false;
    if (m_state != TChannelState::Playing)
        return; // paused: a later Play() carries on
    m_state = TChannelState::Stopped;
    try {
        Play();
    } catch (const std::exception& e) {
        qCWarning(kvAudio) << "playing" << m_fileName << "on the card again failed:" << e.what();
    }
}
