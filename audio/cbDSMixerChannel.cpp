#include "cbDSMixerChannel.h"

#include "AudioLog.h"

#include "sound/SoundBuffer.h"
#include "sound/SoundDevice.h"
#include "sound/SoundRing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <pthread.h>
#include <thread>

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

bool TPositionTimes::Find(uint32_t offset, uint32_t& ms) const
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
            ms = uint32_t(time / 10000);
            return true;
        }
    }
    return false;
}

uint32_t TPositionTimes::TimeAt(uint32_t offset) const
{
    uint32_t ms = 0;
    if (!Find(offset, ms))
        throw EAssertionFailed(QStringLiteral("Internal Error: unable to GetPosTime"));
    return ms;
}

// The channel's lock, and the channel for as long as it lives (under the lock).
struct TcbDSMixerChannel::TShared {
    std::recursive_mutex Lock;
    TcbDSMixerChannel* Channel = nullptr;
};

// One decode worker: its thread, and what it shares with the channel.
struct TcbDSMixerChannel::TWorker {
    std::thread Thread;
    std::mutex Mutex; // guards what follows
    std::condition_variable Wake;
    std::atomic<bool> Stop{false}; // let go: it touches nothing of the channel's any more
    uint64_t Calls = 0;            // counts the times the channel started playing
    std::shared_ptr<TDecodeFeed> Feed;
    bool Reading = false; // in a read of the file
};

TcbDSMixerChannel::TcbDSMixerChannel(TcbDSMixer* mixer, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<TShared>()), m_lock(m_shared->Lock), m_mixer(mixer)
{
    m_shared->Channel = this;
    ResetRunState();
    m_timer.setInterval(int(TimerInterval));
    connect(&m_timer, &QTimer::timeout, this, &TcbDSMixerChannel::Tick);
    m_mixer->AddChannel(this);
    if (m_mixer->Output()->FreeRunning())
        StartWorker(nullptr);
}

TcbDSMixerChannel::~TcbDSMixerChannel()
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_shared->Channel = nullptr;
    }
    StopWorker();
    m_mixer->RemoveChannel(this);
    m_timer.stop();
    ReleaseBuffer();
    CloseFile();
}

void TcbDSMixerChannel::StartWorker(std::shared_ptr<TDecodeFeed> feed)
{
    m_worker = std::make_shared<TWorker>();
    m_worker->Feed = std::move(feed);
    m_worker->Thread = std::thread(&TcbDSMixerChannel::RunWorker, m_shared, m_worker);
}

void TcbDSMixerChannel::StopWorker()
{
    if (!m_worker)
        return;
    bool reading = false;
    {
        std::lock_guard<std::mutex> guard(m_worker->Mutex);
        m_worker->Stop.store(true);
        reading = m_worker->Reading;
    }
    m_worker->Wake.notify_one();
    // A read that does not come back is not waited for: the thread ends after it.
    if (reading)
        m_worker->Thread.detach();
    else
        m_worker->Thread.join();
    m_worker.reset();
}

void TcbDSMixerChannel::GiveWorker(const std::shared_ptr<TDecodeFeed>& feed)
{
    if (!m_worker)
        return;
    bool given = false;
    {
        std::lock_guard<std::mutex> guard(m_worker->Mutex);
        if (!m_worker->Reading || m_worker->Feed == feed) {
            m_worker->Feed = feed;
            ++m_worker->Calls;
            given = true;
        }
    }
    if (given) {
        m_worker->Wake.notify_one();
        return;
    }
    // Busy reading the file before: let go of it rather than wait for its read (the
    // caller may hold the lock its hand-over waits for). It ends once the read returns.
    m_worker->Stop.store(true);
    m_worker->Wake.notify_one();
    m_worker->Thread.detach();
    StartWorker(feed);
}

namespace
{
// Under its lock: a worker let go by an earlier channel may still look at it.
std::mutex g_passEndLock;
std::function<void()> g_passEndHook;

std::function<void()> PassEndHook()
{
    std::lock_guard<std::mutex> guard(g_passEndLock);
    return g_passEndHook;
}
} // namespace

void TcbDSMixerChannel::SetPassEndHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> guard(g_passEndLock);
    g_passEndHook = std::move(hook);
}

// Reads the feed ahead off the channel's lock and hands what it decoded over into the
// ring under it: every WorkerInterval while the channel plays, at once when it starts
// and when it is given a file or a new place; between plays, once the feed is full, it
// sleeps. Touches the channel only under the lock, and only while it is not let go.
void TcbDSMixerChannel::RunWorker(std::shared_ptr<TShared> shared, std::shared_ptr<TWorker> worker)
{
    pthread_setname_np(pthread_self(), "kv-decode");
    std::unique_lock<std::mutex> wait(worker->Mutex);
    // A worker that takes another's place starts on its feed at once.
    bool idle = !worker->Feed;
    bool first = true;
    // The calls answered by the last pass. One that came while it ran (a new file, a new
    // place, a start) is answered at once, not an interval later.
    uint64_t seen = worker->Calls;
    const auto called = [&] { return worker->Stop.load() || worker->Calls != seen; };
    while (!worker->Stop.load()) {
        if (idle)
            worker->Wake.wait(wait, called);
        else if (!first)
            worker->Wake.wait_for(wait, std::chrono::milliseconds(WorkerInterval), called);
        first = false;
        seen = worker->Calls;
        bool playing = false;
        bool more = true;
        while (more && !worker->Stop.load()) {
            const std::shared_ptr<TDecodeFeed> feed = worker->Feed;
            worker->Reading = bool(feed);
            wait.unlock();
            more = feed && feed->ReadAhead();
            wait.lock();
            worker->Reading = false;
            wait.unlock();
            {
                std::lock_guard<std::recursive_mutex> guard(shared->Lock);
                if (!worker->Stop.load() && shared->Channel)
                    playing = shared->Channel->RefillFromWorker();
            }
            wait.lock();
        }
        if (const std::function<void()> hook = PassEndHook()) {
            wait.unlock();
            hook();
            wait.lock();
        }
        // A start after the look above is not missed: it counted a call.
        idle = !playing && worker->Calls == seen;
    }
}

bool TcbDSMixerChannel::RefillFromWorker()
{
    if (m_opening && m_feed && (m_feed->Opened() || !m_feed->Failure().isEmpty()))
        QMetaObject::invokeMethod(this, &TcbDSMixerChannel::FinishOpening, Qt::QueuedConnection);
    // A lost buffer is left to the main thread's next tick; the channel is started
    // again after it.
    const bool playing =
        m_state == TChannelState::Playing && m_buffer && m_primed && !m_buffer->Lost();
    try {
        if (playing)
            RefillDue();
        if (playing && m_startWaiting && HoldsStart())
            QMetaObject::invokeMethod(this, &TcbDSMixerChannel::StartWaiting, Qt::QueuedConnection);
    } catch (const std::exception& e) {
        qCWarning(kvAudio) << "refill of" << m_fileName << "failed:" << e.what();
    }
    return playing;
}

void TcbDSMixerChannel::WakeWorker()
{
    if (!m_worker)
        return;
    {
        std::lock_guard<std::mutex> guard(m_worker->Mutex);
        ++m_worker->Calls;
    }
    m_worker->Wake.notify_one();
}

void TcbDSMixerChannel::SeekFeed(int64_t time)
{
    if (!m_feed)
        return;
    if (m_opening) {
        m_place = std::max<int64_t>(time, 0); // sought once it is open
        return;
    }
    m_place = m_feed->LengthKnown() ? std::clamp<int64_t>(time, 0, m_feed->Length())
                                    : std::max<int64_t>(time, 0);
    m_feed->Seek(m_place);
    WakeWorker();
}

TChannelState TcbDSMixerChannel::State() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_feed ? m_state : TChannelState::Closed;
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
    m_startWaiting = false;
}

void TcbDSMixerChannel::CloseFile()
{
    if (m_feed) {
        m_feed->Abandon();
        GiveWorker(nullptr);
        m_feed.reset();
    }
    m_place = 0;
    m_lastEnd = 0;
    m_lastPosition.store(0);
    m_opening = false;
    m_playPending = false;
    m_volume = 0;
    m_pan = 0;
    m_fileName.clear();
    m_duration = 0;
}

void TcbDSMixerChannel::Open(const QString& fileName)
{
    std::shared_ptr<TDecodeFeed> feed;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        ReleaseBuffer();
        CloseFile();
        if (fileName.isEmpty())
            return;
        feed = std::make_shared<TDecodeFeed>(fileName, BufferTime);
        m_feed = feed;
        m_fileName = fileName;
        if (m_worker)
            GiveWorker(feed);
        else
            feed->ReadAhead(); // opens it
    }
    // Without the lock: the worker may be handing the file before over.
    if (m_worker)
        feed->WaitOpening(OpenWaitMs);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!feed->Opened()) {
        const QString failure = feed->Failure();
        if (failure.isEmpty()) {
            m_opening = true; // the worker goes on
            return;
        }
        // A refused file is not kept: the channel stays closed.
        const uint32_t code = feed->FailureCode();
        CloseFile();
        throw EAudioReadError(failure, code);
    }
    AcceptFormat();
}

void TcbDSMixerChannel::AcceptFormat()
{
    const TWaveFormat& format = m_feed->Format();
    // A length the decoder does not know is 0: the file plays to its end all the same.
    const int64_t duration = std::clamp<int64_t>(m_feed->Length() / 10000, 0, INT32_MAX);
    const auto refuse = [this](const char* text) {
        CloseFile();
        throw EMixerChannelError(QString::fromLatin1(text));
    };
    // A refused file is not kept: the channel stays closed.
    if (m_feed->LengthKnown() && duration == 0)
        refuse("Audio file is empty.");
    if (format.Channels != 1 && format.Channels != 2)
        refuse("Invalid number of channels.");
    if (format.BitsPerSample != 8 && format.BitsPerSample != 16)
        refuse("Invalid number of bits per sample.");
    m_duration = uint32_t(duration);
    m_sampleRate = format.SamplesPerSec;
    m_channels = format.Channels;
    m_bits = format.BitsPerSample;
    m_blockAlign = format.BlockAlign;
}

void TcbDSMixerChannel::FinishOpening()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_opening || !m_feed)
        return;
    if (!m_feed->Opened() && m_feed->Failure().isEmpty())
        return; // not yet
    m_opening = false;
    QString reason = m_feed->Failure();
    if (reason.isEmpty()) {
        const QString fileName = m_fileName;
        try {
            AcceptFormat();
        } catch (const std::exception& e) {
            reason = QString::fromLocal8Bit(e.what());
            m_fileName = fileName; // for the refusal
        }
    }
    if (!reason.isEmpty()) {
        Refuse(reason);
        return;
    }
    const bool play = m_playPending;
    const int64_t startUs = m_pendingStartUs;
    m_playPending = false;
    if (m_place > 0)
        SeekFeed(m_place);
    if (OnOpened)
        OnOpened(this);
    if (!play || m_opening || !m_feed)
        return;
    m_state = TChannelState::Stopped;
    try {
        PlayAt(startUs);
    } catch (const std::exception& e) {
        qCWarning(kvAudio) << "playing" << m_fileName << "failed:" << e.what();
    }
}

void TcbDSMixerChannel::EnsureBuffer()
{
    if (m_buffer)
        return;
    if (!m_feed)
        throw EMixerChannelError(QStringLiteral("No file opened"));
    // The card first: opening it again after it went away releases this channel's
    // buffer state too.
    TSoundDevice* card = m_mixer->DirectSound();
    const TWaveFormat& format = m_feed->Format();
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
    // What lies behind the cursor is left as it was played for HeardTime: the card may
    // still have it queued, and the meters and the position follow what is heard.
    const uint64_t heardReserve = bytesPerSecond * HeardTime / 1000;
    m_heardReserve = uint32_t(heardReserve - heardReserve % format.BlockAlign);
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
    // Without a worker the file is decoded here.
    if (!m_worker)
        while (m_feed->ReadAhead()) {
        }
    if (!m_primed) {
        // The ring is filled from its start with what the feed has decoded; the worker
        // adds the rest as it comes.
        m_playedAtPrime = m_buffer->Played();
        m_writtenSincePrime = 0;
        m_endWritten = -1;
        m_writePosition = 0;
        m_primed = true;
        return WriteAhead(m_bufferSize - m_heardReserve, true);
    }
    // What the card has played since the last refill is free to be written again, but
    // for the last of it, which the card may have queued still.
    const uint32_t ahead = std::min(m_bufferSize, m_buffer->Available());
    const uint32_t free = m_bufferSize - std::min(m_bufferSize, ahead + m_heardReserve);
    if (m_peek.load()) {
        // The memory copy is being read: only keep the buffer from running dry.
        if (ahead >= m_silenceChunk || free < m_silenceChunk)
            return true;
        return WriteAhead(m_silenceChunk, false);
    }
    return free == 0 || WriteAhead(free, true);
}

bool TcbDSMixerChannel::WriteAhead(uint32_t length, bool fromFile)
{
    while (length > 0) {
        // Split where the ring ends.
        const uint32_t part = std::min(length, m_bufferSize - m_writePosition);
        int64_t written = -1;
        if (fromFile)
            written = FillRegion(m_writePosition, part);
        else if (WriteSilence(m_writePosition, part))
            written = part;
        if (written < 0)
            return false;
        m_writePosition += uint32_t(written);
        if (m_writePosition >= m_bufferSize)
            m_writePosition -= m_bufferSize;
        length -= uint32_t(written);
        if (written < part)
            break; // the feed has decoded no more yet
    }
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

int64_t TcbDSMixerChannel::FillRegion(uint32_t offset, uint32_t length)
{
    uint32_t at = offset;
    const uint32_t end = offset + length;
    while (at < end) {
        uint8_t* target = m_memory.get() + at;
        if (m_endMark == -1) {
            const TDecodeFeed::TTaken taken = m_feed->Take(target, end - at);
            if (taken.Bytes > 0) {
                m_positions.Add(at, at + taken.Bytes, taken.Start, taken.End);
                m_lastEnd = taken.End;
                at += taken.Bytes;
                continue;
            }
            if (!m_feed->Ended())
                break; // decoded no further yet, or failed
            // The file has ended here.
            m_endMark = int32_t(at);
            m_endWritten = int64_t(m_writtenSincePrime) + (at - offset);
        } else {
            std::memset(target, SilenceByte(), size_t(end - at));
            m_positions.Add(at, end, m_lastEnd, m_lastEnd);
            at = end;
        }
    }
    const uint32_t written = at - offset;
    if (written == 0)
        return 0;
    if (!WriteBuffer(offset, written, m_memory.get() + offset))
        return -1;
    m_writtenSincePrime += written;
    return written;
}

bool TcbDSMixerChannel::WriteSilence(uint32_t offset, uint32_t length)
{
    if (!WriteBuffer(offset, length, nullptr))
        return false;
    m_writtenSincePrime += length;
    m_positions.Add(offset, offset + length, m_lastEnd, m_lastEnd);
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
    if (m_opening) {
        FinishOpening();
        if (m_opening)
            RefuseUnreadable(); // an opening that does not come back
        return;
    }
    if (!m_buffer)
        return;
    if (m_buffer->Lost()) {
        BufferLost();
        return;
    }
    m_mixer->NoteBreaks();
    if (RefuseUnreadable())
        return;
    if (m_startWaiting) {
        // The worker handed too little over within a tick: the start waits no longer.
        StartWaiting();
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
    if (m_primed && passedEnd() && QueuedBytes(true) == 0) {
        // The cursor has passed the end of the file's audio, and its last part has been
        // heard: what the card still has queued of the ring is the silence after it,
        // which a next file need not wait for.
        StopLocked(true);
        if (OnEnd)
            OnEnd(this);
        return;
    }
    if (m_worker)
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

void TcbDSMixerChannel::PlayAt(int64_t startUs)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_opening) {
        // Played once it is open; its ticks watch the opening.
        m_playPending = true;
        m_pendingStartUs = startUs;
        m_state = TChannelState::Playing;
        m_timer.start();
        return;
    }
    if (m_state == TChannelState::Playing && (m_buffer || m_waitingForCard))
        return;
    try {
        EnsureBuffer();
    } catch (const EDirectXError& e) {
        // No card to play on (no sound server, the card unplugged): wait for it.
        if (!m_feed ||
            (e.ErrorCode() != DSResult::NoDriver && e.ErrorCode() != DSResult::BufferLost))
            throw;
        WaitForCard(CardMissingReason());
        return;
    }
    if (!m_primed && !Refill()) {
        BufferLost(); // lost while priming
        return;
    }
    if (m_worker && !HoldsStart()) {
        // Little decoded yet (a new place, a file just opened): started at once, the card
        // would queue silence ahead of the audio and sound it that much later. The start
        // waits for the worker's next hand-over instead (a few milliseconds; a channel
        // tick at the latest).
        m_startWaiting = true;
        m_pendingStartUs = startUs;
    } else if (!StartBuffer(startUs)) {
        return;
    }
    m_state = TChannelState::Playing;
    m_timer.start();
    WakeWorker();
}

bool TcbDSMixerChannel::HoldsStart() const
{
    return m_endWritten >= 0 || m_buffer->Available() >= BytesPerSecond() * StartTime / 1000;
}

void TcbDSMixerChannel::StartWaiting()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_startWaiting || m_state != TChannelState::Playing || !m_buffer)
        return;
    m_startWaiting = false;
    try {
        StartBuffer(m_pendingStartUs);
    } catch (const std::exception& e) {
        qCWarning(kvAudio) << "playing" << m_fileName << "failed:" << e.what();
        StopLocked(true);
    }
}

bool TcbDSMixerChannel::StartBuffer(int64_t startUs)
{
    const ESoundResult result = m_buffer->PlayAt(startUs);
    if (result == ESoundResult::BufferLost) {
        BufferLost();
        return false;
    }
    CheckSoundResult(result);
    return true;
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
    if (m_opening) {
        if (m_state == TChannelState::Playing)
            m_state = TChannelState::Paused;
        m_playPending = false;
        m_timer.stop();
        return;
    }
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
    if (m_startWaiting) {
        // Nothing was heard yet: the place stays where it was primed.
        m_startWaiting = false;
        m_state = TChannelState::Paused;
        return;
    }
    // The card's queue is dropped with the cut: the place heard lies behind the cursor,
    // and playing on starts there (the ring is filled afresh from it).
    const int heard = m_primed ? HeardMs() : 0;
    bool dropped = false;
    CheckSoundResult(m_buffer->Stop(true, &dropped));
    m_state = TChannelState::Paused;
    if (!dropped || !m_primed || heard >= PlayedMs())
        return;
    StopLocked(false);
    SeekFeed(int64_t(heard) * 10000);
    m_state = TChannelState::Paused;
}

void TcbDSMixerChannel::Stop()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    StopLocked(true);
}

void TcbDSMixerChannel::StopLocked(bool cut)
{
    if (m_opening) {
        m_timer.stop();
        m_playPending = false;
        m_state = TChannelState::Stopped;
        m_place = 0;
        return;
    }
    if (!m_buffer) {
        if (m_waitingForCard) {
            m_timer.stop();
            m_waitingForCard = false;
            m_state = TChannelState::Stopped;
            SeekFeed(0);
        }
        return;
    }
    m_timer.stop();
    m_startWaiting = false;
    CheckSoundResult(m_buffer->Stop(cut));
    m_state = TChannelState::Stopped;
    CheckSoundResult(m_buffer->SetCurrentPosition(0));
    m_writePosition = 0;
    SeekFeed(0);
    m_primed = false;
    m_endMark = -1;
    m_endNear = false;
    m_endWritten = -1;
}

void TcbDSMixerChannel::SetPosition(int ms)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_feed)
        return;
    StopLocked(true);
    SeekFeed(int64_t(std::max(ms, 0)) * 10000);
}

int TcbDSMixerChannel::Position()
{
    std::unique_lock<std::recursive_mutex> guard(m_lock, std::try_to_lock);
    if (!guard.owns_lock())
        return m_lastPosition.load();
    const int ms = HeardMs();
    m_lastPosition.store(ms);
    return ms;
}

int TcbDSMixerChannel::PlayedMs()
{
    if (m_primed) {
        if (!m_buffer)
            throw EAssertionFailed(QStringLiteral("Assertion failure"));
        if (m_writtenSincePrime == 0)
            return int(m_place / 10000);
        // A cursor at the end of what was written waits for the refill there.
        uint32_t ms = 0;
        return m_positions.Find(PlayCursor(), ms) ? int(ms) : int(m_lastEnd / 10000);
    }
    return int(m_place / 10000);
}

uint32_t TcbDSMixerChannel::QueuedBytes(bool fileOnly) const
{
    const uint64_t played = m_buffer->Played() - m_playedAtPrime;
    uint64_t queued = uint64_t(std::max<int64_t>(0, m_buffer->QueuedUs())) * BytesPerSecond() / 1000000;
    // What the ring played past the file's end is silence.
    if (fileOnly && m_endWritten >= 0 && played > uint64_t(m_endWritten))
        queued -= std::min(queued, played - uint64_t(m_endWritten));
    queued = std::min<uint64_t>({queued, played, m_heardReserve});
    return uint32_t(queued - queued % std::max<uint16_t>(1, m_blockAlign));
}

int TcbDSMixerChannel::HeardMs()
{
    const int ms = PlayedMs();
    if (!m_primed || m_writtenSincePrime == 0)
        return ms;
    return std::max(0, ms - int(uint64_t(QueuedBytes(true)) * 1000 / BytesPerSecond()));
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
    TPeekData peek;
    std::unique_lock<std::recursive_mutex> guard(m_lock, std::try_to_lock);
    if (!guard.owns_lock())
        return peek;
    m_peek.store(false);
    if (!m_primed)
        return peek;
    // From what is heard: the card's queue behind the cursor.
    const uint32_t cursor = PlayCursor();
    const uint32_t queued = QueuedBytes(false);
    int64_t available = m_writePosition >= cursor
                            ? int64_t(m_writePosition) - cursor
                            : int64_t(m_writePosition) + m_bufferSize - cursor;
    available += queued;
    available -= offset;
    if (available < 1)
        return peek;
    count = uint32_t(std::min<int64_t>(count, available));
    uint32_t start = uint32_t((uint64_t(cursor) + m_bufferSize - queued + offset) % m_bufferSize);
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

bool TcbDSMixerChannel::RefuseUnreadable()
{
    if (!m_feed)
        return false;
    QString reason = m_feed->Failure();
    const int64_t since = m_feed->ReadingSinceMs();
    if (reason.isEmpty() && since > 0 &&
        TDecodeFeed::SteadyMs() - since > TcbAudioFileReader::DeadlineMs())
        reason = TcbAudioFileReader::ErrorText(int32_t(TcbAudioFileReader::TimedOut));
    if (reason.isEmpty())
        return false;
    Refuse(reason);
    return true;
}

void TcbDSMixerChannel::Refuse(const QString& reason)
{
    const QString fileName = m_fileName;
    qCWarning(kvAudio) << "cannot read on in" << fileName << ":" << reason;
    m_timer.stop();
    ReleaseBuffer();
    CloseFile();
    if (OnRefused)
        OnRefused(this, fileName, reason);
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
    int64_t place = m_place;
    if (m_primed) {
        try {
            place = int64_t(HeardMs()) * 10000;
        } catch (const std::exception& e) {
            qCWarning(kvAudio) << "no place known in" << m_fileName << ":" << e.what();
        }
    }
    ReleaseBuffer();
    if (!m_feed)
        return;
    SeekFeed(place);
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
