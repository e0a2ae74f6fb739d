#pragma once
// TDecodeFeed holds the audio of one file decoded ahead of the channel that plays it, in
// memory of its own: the reading thread opens the file and decodes it into the feed
// without any lock of the channel's, and the channel takes the decoded blocks out of it
// to write them into its ring. A seek drops what was decoded and the reading starts again there.
// A read that fails, or that is given up at the reader's deadline, leaves the feed
// failed with the reason; a read the kernel holds shows in ReadingSinceMs().
//
// A note on threads: ReadAhead() runs on one thread at a time (the channel's decode
// worker, or the main thread on an output that plays only when told to). Every other
// member may be called from any thread. The feed's own lock guards the decoded blocks
// and the requests and is never held while the file is read.
#include "ByteBuffer.h"
#include "cbAudioFileRead.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class TDecodeFeed
{
public:
    // Decodes at most `aheadMs` of audio ahead, a quarter of that at a time, once the file
    // is open.
    TDecodeFeed(const QString& fileName, uint32_t aheadMs);
    ~TDecodeFeed();
    TDecodeFeed(const TDecodeFeed&) = delete;
    TDecodeFeed& operator=(const TDecodeFeed&) = delete;

    const QString& FileName() const { return m_fileName; }
    // Once Opened(): the reader's format and length (100 ns).
    bool Opened() const { return m_opened.load(); }
    const TWaveFormat& Format() const { return m_format; }
    int64_t Length() const { return m_length; }
    bool LengthKnown() const { return m_lengthKnown; }
    // Waits at most `ms` for the opening; true once it is over (opened or failed).
    bool WaitOpening(int ms) const;

    // Reading thread: opens the file first; then decodes one block if there is room for
    // it (or a seek is asked for); false when there was nothing to do: full, at the end,
    // failed or abandoned.
    bool ReadAhead();

    // From now on the audio from `time` (100 ns, within 0 .. Length()) on.
    void Seek(int64_t time);
    // Decoded audio taken out: at most `bytes` (whole frames) from one block, with the
    // media times it covers.
    struct TTaken {
        uint32_t Bytes = 0;
        int64_t Start = 0;
        int64_t End = 0;
    };
    TTaken Take(uint8_t* target, uint32_t bytes);
    // Every byte of the file up to its end has been taken.
    bool Ended() const;
    // Why opening or reading failed; empty while it has not. The reader's code with it.
    QString Failure() const;
    uint32_t FailureCode() const;
    // The steady clock's milliseconds when the read under way began; 0 when none is.
    int64_t ReadingSinceMs() const { return m_readingSince.load(); }
    // The owner lets go: the read under way is cancelled and nothing more is read.
    void Abandon();

    static int64_t SteadyMs();

private:
    struct TBlock {
        TByteBuffer Bytes;
        size_t Offset = 0; // taken so far
        int64_t Start = 0;
        int64_t End = 0;
    };

    // Reading thread: opens the reader; false when it failed.
    bool Open();

    const QString m_fileName;
    const uint32_t m_aheadMs;
    std::unique_ptr<TcbAudioFileReader> m_reader; // reading thread only
    // Written by the reading thread before m_opened is set, read only after.
    TWaveFormat m_format;
    int64_t m_length = 0;
    bool m_lengthKnown = false;
    uint32_t m_capacity = 0;
    uint32_t m_chunk = 0;
    std::atomic<bool> m_opened{false};

    mutable std::mutex m_lock; // guards what follows
    mutable std::condition_variable m_openingOver;
    bool m_openingDone = false;
    uint32_t m_failureCode = 0;
    std::deque<TBlock> m_blocks;
    TByteBuffer m_spare;       // a block's bytes, taken: the next read fills them again
    uint32_t m_staged = 0;     // bytes decoded and not yet taken
    uint64_t m_generation = 0; // counts the seeks
    int64_t m_seekTo = -1;     // a seek the reading thread has still to make
    bool m_endRead = false;    // the reader reached the end of the file
    bool m_abandoned = false;
    QString m_failure;
    std::atomic<int64_t> m_readingSince{0};
};
