#pragma once
// TcbDSMixerChannel plays one audio file at a time on its mixer's card: it decodes the
// file into a looping sound buffer of 4 s, tops the buffer up every 400 ms, maps the
// card's play cursor back to the media time under it, notices the end of the file when
// the cursor passes the point where the audio ends, and offers volume, pan, pause, seek
// and a view of the audio about to be played for the level meters.
//
// A note on threads: the channel lives on the thread that made it (the main thread);
// every public member runs there, and OnEnd, OnBufferLost and OnRefused are called
// there. The file is decoded ahead into memory of the channel's feed (TDecodeFeed) by a
// decode worker of the channel's own, which takes the channel's lock only to hand the
// decoded audio over into the sound buffer, so that neither the main thread nor the card
// ever waits for the disk. A worker whose read does not come back is let go (it ends
// by itself once the read returns, touching nothing of the channel) and another takes
// its place. On an output that plays only when told to (the silent back end's manual
// clock) there is no worker: Tick() and Play() decode and refill on the main thread.
// The card's sound thread reads the sound buffer ahead of the play cursor; the refill
// writes only the free region behind it, leaving the last HeardTime played as it was.
// The memory copy that PeekPlayData() exposes is never read by the sound thread, and
// the refill leaves it alone while the peek flag is set.
#include "DecodeFeed.h"
#include "cbDSMixer.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TSoundBuffer;

// An invariant of the channel did not hold; raised with the text of the check.
class EAssertionFailed : public EKvError
{
public:
    using EKvError::EKvError;
};

// Refusals of the channel: no file open, an empty file, a format it does not play.
class EMixerChannelError : public EKvError
{
public:
    using EKvError::EKvError;
};

// Media times of the most recently written regions of the sound buffer.
class TPositionTimes
{
public:
    static constexpr int Count = 50;

    void Clear();
    // Byte range [startOffset, endOffset) of the buffer holds the audio of
    // [startTime, endTime] (100 ns units).
    void Add(uint32_t startOffset, uint32_t endOffset, int64_t startTime, int64_t endTime);
    // The time in ms of the audio at a buffer offset, from the newest region holding it.
    uint32_t TimeAt(uint32_t offset) const;
    // As TimeAt(); false when no region holds the offset.
    bool Find(uint32_t offset, uint32_t& ms) const;

private:
    int m_next = 0;
    struct {
        int32_t Start = 0, End = 0;
    } m_positions[Count];
    struct {
        int64_t Start = 0, End = 0;
    } m_times[Count];
};

enum class TChannelState {
    Closed,  // no file
    Stopped, // a file, not playing
    Playing,
    Paused,
};

// A view into the memory copy just ahead of the play cursor; a second part when the
// view wraps past the end of the buffer.
struct TPeekData {
    const uint8_t* Data1 = nullptr;
    uint32_t Length1 = 0;
    const uint8_t* Data2 = nullptr;
    uint32_t Length2 = 0;
};

class TcbDSMixerChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr uint32_t BufferTime = 4000;               // ms of audio in the buffer
    static constexpr uint32_t TimerInterval = BufferTime / 10; // refill period, ms
    // ms played that the ring keeps behind its cursor, longer than a card's queue.
    static constexpr uint32_t HeardTime = 1500;
    // ms of audio the ring holds (or the file's end) before a start due at once is made.
    static constexpr uint32_t StartTime = 1000;
    // The worker's refill period, ms: each refill fills the ring but for HeardTime behind
    // its cursor, so that at least 1.5 seconds lie ahead of the card between two refills.
    static constexpr uint32_t WorkerInterval = BufferTime / 4;

    explicit TcbDSMixerChannel(TcbDSMixer* mixer, QObject* parent = nullptr);
    ~TcbDSMixerChannel() override;

    int Tag = 0;
    // The open file has played to its end; the channel is stopped and rewound. Errors
    // it raises are dropped.
    std::function<void(TcbDSMixerChannel*)> OnEnd;
    // The card went away: the buffer was released; a playing channel keeps its place and
    // state and carries on by itself when the card is back (the mixer says when).
    std::function<void(TcbDSMixerChannel*)> OnBufferLost;
    // A file whose opening went on after Open() returned is open: Duration() is known.
    std::function<void(TcbDSMixerChannel*)> OnOpened;
    // The file could not be opened (when that became known after Open() returned) or read
    // on (a read failed, or did not come back within the reader's deadline): the channel
    // has stopped and closed it. Errors it raises are dropped.
    std::function<void(TcbDSMixerChannel*, const QString& fileName, const QString& reason)>
        OnRefused;

    // How long Open() waits for the decode worker to open the file.
    static constexpr int OpenWaitMs = 50;
    // Tests: runs on every decode worker when a pass over its feed has ended, before it
    // decides how long to sleep; set while no channel exists.
    static void SetPassEndHook(std::function<void()> hook);

    // Closes the open file (volume and pan back to 0); opens `fileName` unless it is
    // empty. Raises EAudioReadError for a file that cannot be decoded and
    // EMixerChannelError for an empty file or a format it does not play; the channel is
    // then closed. The decode worker opens the file: one that takes longer than
    // OpenWaitMs is opened on while Open() returns (Duration() 0, the channel stopped;
    // a Play() meanwhile plays once it is open), and its outcome comes by OnOpened or
    // OnRefused.
    void Open(const QString& fileName);
    // The file is being opened still.
    bool Opening() const { return m_opening; }
    void Play();  // starts or resumes
    // As Play(), with the first sample heard on the card at `startUs` on the output's
    // clock (TSoundOutput::ClockUs(); at once when the time has passed): the buffer is
    // filled now and the card plays silence until then. A channel that waits for its
    // card plays when the card is back.
    void PlayAt(int64_t startUs);
    // The sound falls silent from `stopUs` on the output's clock on (the next file of
    // the player takes over there); the channel stays playing until it is stopped.
    // LiftStop() lifts it; so does a new start.
    void StopAt(int64_t stopUs);
    void LiftStop();
    // Play() resumes at the same place. What the card had queued is dropped, so that the
    // pause is heard at once; the place is then where the sound was last heard.
    void Pause();
    void Stop(); // at once (what the card had queued is dropped), and rewinds to 0
    // Stops, then moves to `ms`; a following Play() starts there.
    void SetPosition(int ms);
    // ms heard (the card's queue is not yet heard); while the refill holds the channel,
    // the last value read.
    int Position();
    int Duration() const { return int(m_duration); }
    // Hundredths of a decibel: volume −10000..0, pan −10000 (left) .. 10000 (right).
    void SetVolume(int volume);
    void SetPan(int pan);
    int Volume() const { return m_volume; }
    int Pan() const { return m_pan; }

    const QString& FileName() const { return m_fileName; }
    TChannelState State() const;
    uint32_t SampleRate() const { return m_sampleRate; }
    uint16_t Channels() const { return m_channels; }
    uint16_t Bits() const { return m_bits; }
    uint16_t BlockAlign() const { return m_blockAlign; }
    TcbDSMixer* Mixer() const { return m_mixer; }

    // Up to `count` bytes of the audio `offset` bytes ahead of what is heard (the play
    // cursor less the card's queue), from the memory copy (nothing while the refill holds
    // the channel). Sets the peek flag, which keeps the refill off the memory copy until
    // EndPeek(); call EndPeek() in every case after reading.
    TPeekData PeekPlayData(uint32_t offset, uint32_t count);
    void EndPeek() { m_peek.store(false); }

    // Stops and frees the sound buffer (the mixer's Reset()); the file stays open.
    void ReleaseBuffer();
    // The mixer's card went away: frees the buffer but keeps the place, and a playing or
    // paused channel waits for the card.
    void SuspendForCard();
    // The mixer's card is back: a channel that waited playing plays on from its place.
    void CardBack();
    // Playing or paused, with no card to play on.
    bool WaitingForCard() const { return m_waitingForCard; }

    // The timer's event: card lost, a file that cannot be read on, end of file, then
    // (without a worker) the refill. Errors are dropped. Public so that tests can step it
    // with the null back end's manual clock.
    void Tick();
    bool TimerActive() const { return m_timer.isActive(); }

private:
    struct TShared;
    struct TWorker;

    void DoTick();
    void EnsureBuffer();
    // False when the buffer was found lost (the caller decides what follows).
    bool Refill();
    // The periodic part of the refill: end near, then Refill(); false as Refill().
    bool RefillDue();
    // The worker's hand-over, under the lock: true while the channel plays.
    bool RefillFromWorker();
    static void RunWorker(std::shared_ptr<TShared> shared, std::shared_ptr<TWorker> worker);
    void StartWorker(std::shared_ptr<TDecodeFeed> feed);
    void StopWorker();
    // The worker reads ahead in `feed` from now on; one whose read is under way is let go
    // and another started.
    void GiveWorker(const std::shared_ptr<TDecodeFeed>& feed);
    // Tells the worker that the channel has started playing.
    void WakeWorker();
    // The feed's next audio from `time` (100 ns) on.
    void SeekFeed(int64_t time);
    // Writes up to `length` bytes at the write position (from the feed, or silence) and
    // moves the write position on; false when the buffer was lost.
    bool WriteAhead(uint32_t length, bool fromFile);
    // The bytes written at `offset` from the feed (silence after the end), at most
    // `length`: fewer while the feed has no more decoded. -1 when the buffer was lost.
    int64_t FillRegion(uint32_t offset, uint32_t length);
    bool WriteSilence(uint32_t offset, uint32_t length);
    // Copies `source` (nullptr: silence) into the buffer; false when the buffer was lost.
    bool WriteBuffer(uint32_t offset, uint32_t length, const uint8_t* source);
    // Starts the primed buffer at `startUs`; false when it was lost (handled as lost).
    bool StartBuffer(int64_t startUs);
    // The ring holds StartTime of audio, or the file's end.
    bool HoldsStart() const;
    // A start that waited for the worker's hand-over is made (main thread).
    void StartWaiting();
    // ms played from the ring (the cursor's place), under the lock.
    int PlayedMs();
    // ms heard: the cursor's place less what the card still has queued of the file.
    int HeardMs();
    // Bytes the ring played since it was primed that the card has queued still, as far
    // as the ring keeps them behind its cursor; with `fileOnly`, only those before the
    // file's end (the rest is the silence after it).
    uint32_t QueuedBytes(bool fileOnly) const;
    // Stops and rewinds; with `cut`, what the card has queued of the sound is dropped (a
    // stop, a seek, the file's end once heard), without it it plays out.
    void StopLocked(bool cut);
    // The file failed or stalled: true when it was stopped, closed and told.
    bool RefuseUnreadable();
    // Stops, closes the file and tells OnRefused.
    void Refuse(const QString& reason);
    // The reader's format accepted (or refused: the file is closed, and it raises).
    void AcceptFormat();
    // A file opened on by the worker: refused, or open and played when asked to.
    void FinishOpening();
    void WaitForCard(const QString& reason);
    QString CardMissingReason() const;
    void BufferLost();
    void CloseFile();
    void ResetRunState();
    uint32_t PlayCursor() const;
    uint8_t SilenceByte() const { return m_bits == 8 ? 128 : 0; }
    // Bytes a second of the open file's audio takes in the ring.
    uint64_t BytesPerSecond() const { return uint64_t(m_sampleRate) * m_blockAlign; }

    // The lock and the worker's way to the channel; it outlives a channel whose worker
    // was let go.
    std::shared_ptr<TShared> m_shared;
    // Held by every member and by the worker's hand-over (never while the file is read);
    // recursive, as OnEnd handlers and the mixer call back into the channel.
    std::recursive_mutex& m_lock;
    TcbDSMixer* m_mixer;
    std::unique_ptr<TSoundBuffer> m_buffer;
    std::shared_ptr<TDecodeFeed> m_feed; // the open file
    QString m_fileName;
    std::atomic<bool> m_peek{false};
    bool m_primed = false;
    bool m_opening = false;     // the worker opens the file still
    bool m_playPending = false; // played while it was opening
    int64_t m_pendingStartUs = 0;
    bool m_startWaiting = false; // primed and playing, the start waits for more audio
    bool m_waitingForCard = false;
    bool m_endNear = false;
    uint32_t m_sampleRate = 0;
    uint16_t m_channels = 0;
    uint16_t m_bits = 0;
    uint16_t m_blockAlign = 0;
    uint32_t m_duration = 0;
    uint32_t m_bufferSize = 0;
    uint32_t m_endThreshold = 0;
    uint32_t m_silenceChunk = 0;
    uint32_t m_heardReserve = 0; // bytes behind the cursor that refills leave alone
    uint32_t m_writePosition = 0;
    uint32_t m_lastRefillTick = 0;
    int m_volume = 0;
    int m_pan = 0;
    int32_t m_endMark = -1;
    int64_t m_place = 0;   // 100 ns: where the next play starts while not primed
    int64_t m_lastEnd = 0; // 100 ns: the end of the audio last written into the ring
    std::atomic<int> m_lastPosition{0};
    TChannelState m_state = TChannelState::Stopped; // while a file is open
    TPositionTimes m_positions;
    QTimer m_timer;
    std::unique_ptr<uint8_t[]> m_memory; // what was written into the buffer, offset for offset
    // Bytes the buffer had played when the ring was primed, bytes written since, and
    // where among them the file's audio ended (-1: not yet): however late the timer
    // comes, a cursor that has gone a whole ring past the end has passed it.
    uint64_t m_playedAtPrime = 0;
    uint64_t m_writtenSincePrime = 0;
    int64_t m_endWritten = -1;

    std::shared_ptr<TWorker> m_worker; // none on an output that plays only when told to
};
