#include "PulseSoundOutput.h"

#include "SoundDevice.h"
#include "SoundLog.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <pthread.h>
#include <thread>

const char* const TPulseSoundOutput::DefaultOutputName = "默认输出";

namespace
{

// A threaded main loop with a context connected to the server.
class TPulseConnection
{
public:
    TPulseConnection() = default;
    TPulseConnection(const TPulseConnection&) = delete;
    TPulseConnection& operator=(const TPulseConnection&) = delete;
    ~TPulseConnection() { Close(); }

    pa_threaded_mainloop* Loop = nullptr;
    pa_context* Context = nullptr;

    // `name` names the loop's thread (seen in top -H and the benches' thread list).
    bool Connect(const QString& server, int timeoutMs, const char* name)
    {
        Loop = pa_threaded_mainloop_new();
        if (!Loop)
            return false;
        pa_threaded_mainloop_set_name(Loop, name);
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Kelmarvoxen");
        // Audio goes through the socket rather than shared memory: a block passed in shared
        // memory comes back as a message of its own once the server is through with it,
        // which doubles the sound thread's wake-ups (and on a virtual machine a wake-up
        // costs more than copying 100 ms of audio).
        pa_proplist_sets(properties, PA_PROP_CONTEXT_FORCE_DISABLE_SHM, "yes");
        Context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(Loop), "Kelmarvoxen",
                                               properties);
        pa_proplist_free(properties);
        if (!Context)
            return false;
        const QByteArray address = server.toUtf8();
        if (pa_context_connect(Context, server.isEmpty() ? nullptr : address.constData(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        if (pa_threaded_mainloop_start(Loop) < 0)
            return false;
        m_started = true;
        pa_threaded_mainloop_lock(Loop);
        const bool ready = WaitLocked(timeoutMs, [this] {
            const pa_context_state_t state = pa_context_get_state(Context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        const bool ok = ready && pa_context_get_state(Context) == PA_CONTEXT_READY;
        pa_threaded_mainloop_unlock(Loop);
        return ok;
    }

    // With the loop locked: polls `done` until it holds or the time is up.
    template <class Done> bool WaitLocked(int timeoutMs, Done&& done)
    {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
        while (!done()) {
            if (steady_clock::now() >= deadline)
                return false;
            pa_threaded_mainloop_unlock(Loop);
            std::this_thread::sleep_for(milliseconds(2));
            pa_threaded_mainloop_lock(Loop);
        }
        return true;
    }

    // With the loop locked: waits for an operation to finish; false on time-out.
    bool WaitOperation(pa_operation* operation, int timeoutMs)
    {
        if (!operation)
            return false;
        const bool done = WaitLocked(
            timeoutMs, [&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        if (!done)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return done;
    }

    // Called before the owner's own clean-up, with the loop locked.
    void Close()
    {
        if (Loop && m_started)
            pa_threaded_mainloop_lock(Loop);
        if (Context) {
            pa_context_set_state_callback(Context, nullptr, nullptr);
            pa_context_disconnect(Context);
            pa_context_unref(Context);
            Context = nullptr;
        }
        if (Loop) {
            if (m_started) {
                pa_threaded_mainloop_unlock(Loop);
                pa_threaded_mainloop_stop(Loop);
            }
            pa_threaded_mainloop_free(Loop);
            Loop = nullptr;
        }
        m_started = false;
    }

private:
    bool m_started = false;
};

struct TSinkList {
    QStringList Names;
    QStringList Ids;
};

void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    if (eol || !info)
        return;
    auto* list = static_cast<TSinkList*>(userdata);
    list->Names << QString::fromUtf8(info->description ? info->description : info->name);
    list->Ids << QString::fromUtf8(info->name);
}

// The cards a connected server offers: the default output, then every sink. False when
// the server did not answer in time.
bool ReadCards(TPulseConnection& connection, int timeoutMs, TSinkList& cards)
{
    TSinkList sinks;
    pa_threaded_mainloop_lock(connection.Loop);
    const bool listed = connection.WaitOperation(
        pa_context_get_sink_info_list(connection.Context, OnSinkInfo, &sinks), timeoutMs);
    pa_threaded_mainloop_unlock(connection.Loop);
    if (!listed)
        return false;
    cards.Names =
        QStringList{QString::fromUtf8(TPulseSoundOutput::DefaultOutputName)} + sinks.Names;
    cards.Ids = QStringList{QString()} + sinks.Ids;
    return true;
}

// The watch connection's subscription: a sink added or removed; a sink's changed state
// is no change of the card list.
void OnServerEvent(pa_context*, pa_subscription_event_type_t event, uint32_t, void* output)
{
    const unsigned type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK &&
        type != PA_SUBSCRIPTION_EVENT_CHANGE)
        static_cast<TPulseSoundOutput*>(output)->SinksChanged();
}

// The watch connection failed or was ended by the server: the watch looks at once.
void OnWatchState(pa_context* context, void* output)
{
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        static_cast<TPulseSoundOutput*>(output)->ConnectionChanged();
}

} // namespace

// One opened sink: a playback stream whose write callback mixes the buffers.
class TPulseSoundDevice : public TSoundDevice
{
public:
    TPulseSoundDevice(int index, const QString& sink) : TSoundDevice(index, sink) {}

    ~TPulseSoundDevice() override
    {
        if (m_connection.Loop && m_stream) {
            pa_threaded_mainloop_lock(m_connection.Loop);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
            pa_stream_set_started_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
            pa_threaded_mainloop_unlock(m_connection.Loop);
        }
        m_connection.Close();
    }

    ESoundResult Start(const QString& server, int timeoutMs)
    {
        if (!m_connection.Connect(server, timeoutMs, "kv-sound-card"))
            return ESoundResult::NoDriver;
        pa_threaded_mainloop* loop = m_connection.Loop;
        pa_threaded_mainloop_lock(loop);
        pa_context_set_state_callback(m_connection.Context, OnContextState, this);
        const pa_sample_spec spec{PA_SAMPLE_S16LE, SoundOutputRate, 2};
        pa_channel_map map;
        pa_channel_map_init_stereo(&map);
        m_stream = pa_stream_new(m_connection.Context, "Kelmarvoxen", &spec, &map);
        if (!m_stream) {
            pa_threaded_mainloop_unlock(loop);
            return ESoundResult::NoDriver;
        }
        pa_stream_set_state_callback(m_stream, OnStreamState, this);
        pa_stream_set_write_callback(m_stream, OnWrite, this);
        pa_stream_set_latency_update_callback(m_stream, OnTiming, this);
        pa_stream_set_underflow_callback(m_stream, OnUnderflow, this);
        pa_stream_set_started_callback(m_stream, OnStarted, this);
        // About 900 ms ahead of the card, topped up 400 ms at a time: two or three wake-ups
        // a second, and the server asks for more while 500 ms are still queued (room for a
        // busy machine). The server gives the card's own buffer about (queue - 2 x top-up)
        // / 2, 50 ms. What changes the sound does not wait for the queue: a start, stop,
        // cut or change of gains is written over the queued audio (or the queue of a quiet
        // card dropped), heard about RewriteGuardUs after it is made.
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(pa_usec_to_bytes(QueueUs, &spec));
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(pa_usec_to_bytes(TopUpUs, &spec));
        attr.fragsize = uint32_t(-1);
        const QByteArray sink = CardId().toUtf8();
        // A player bound to a card stays on it: when the card goes away the stream fails
        // rather than being moved to another card, and the player waits for it to return.
        // The stream's latency is kept known (the server asked for its timing: see
        // AskTimingLocked()), so that a ring with a start time begins at the frame that
        // the card plays at that time.
        const pa_stream_flags_t flags =
            pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                              (CardId().isEmpty() ? 0 : PA_STREAM_DONT_MOVE));
        bool ok = pa_stream_connect_playback(m_stream,
                                             CardId().isEmpty() ? nullptr : sink.constData(),
                                             &attr, flags, nullptr, nullptr) >= 0;
        ok = ok && m_connection.WaitLocked(timeoutMs, [this] {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        ok = ok && pa_stream_get_state(m_stream) == PA_STREAM_READY;
        pa_threaded_mainloop_unlock(loop);
        return ok ? ESoundResult::Ok : ESoundResult::NoDriver;
    }

    // Once no ring plays and the last one's end has been heard, what the stream has
    // queued ahead of the card is silence. A ring due now on such a quiet card drops that
    // queue, so that it is heard at once rather than after it. A ring due within the
    // queue, on a quiet card or one that plays, is mixed into the queued audio from its
    // moment on and written over it (JoinLocked), the stream's timing being known then
    // (after a flush it is not, until the server next tells it); one due later than the
    // queue reaches is placed by the write callback at its time.
    void StartRing(TSoundRing* ring, int64_t startUs) override
    {
        pa_threaded_mainloop_lock(m_connection.Loop);
        const int64_t now = SteadyClockUs();
        const bool quiet =
            !Renderer().AnyPlaying() && now >= m_ringsHeardUntilUs.load(std::memory_order_relaxed);
        if (quiet && startUs <= now + RewriteGuardUs) {
            ring->SetPlaying(true, startUs);
            FlushLocked();
        } else if (!JoinLocked(ring, startUs)) {
            ring->SetPlaying(true, startUs);
        }
        pa_threaded_mainloop_unlock(m_connection.Loop);
    }

    // A stop within the queue takes the ring's audio from its moment on out of it, so
    // that a handover (this ring's stop at the next one's start) stays frame for frame.
    void StopRingAt(TSoundRing* ring, int64_t stopUs) override
    {
        pa_threaded_mainloop_lock(m_connection.Loop);
        ring->SetStopTime(stopUs);
        uint64_t from = 0;
        int64_t endUs = 0;
        if (stopUs != TSoundRing::NoStop && TimingLocked(from, endUs) && stopUs < endUs)
            WriteOverLocked(Renderer().Withdraw(ring, std::max(from, FrameAt(stopUs, endUs)),
                                                m_rewrite));
        pa_threaded_mainloop_unlock(m_connection.Loop);
    }

    // The stream's queue holds mixed audio for about QueueUs: dropped, the cut is heard
    // within the sink's own latency. While another ring plays on the card the queue
    // stays, and the cut ring's audio is taken out of it from what is heard
    // RewriteGuardUs from now.
    bool CutQueue(TSoundRing* ring) override
    {
        pa_threaded_mainloop_lock(m_connection.Loop);
        const bool dropped =
            Renderer().AnyPlaying()
                ? WriteOverLocked(Renderer().Withdraw(ring, RewriteFromLocked(), m_rewrite))
                : FlushLocked();
        pa_threaded_mainloop_unlock(m_connection.Loop);
        return dropped;
    }

    int64_t QueuedUs() const override
    {
        return std::max<int64_t>(0, m_queuedUntilUs.load(std::memory_order_relaxed) - SteadyClockUs());
    }

    // The new gains apply to the queued audio from what is heard RewriteGuardUs from now.
    void SetRingGains(TSoundRing* ring, int32_t volume, int32_t pan) override
    {
        pa_threaded_mainloop_lock(m_connection.Loop);
        WriteOverLocked(Renderer().Regain(ring, volume, pan, RewriteFromLocked(), m_rewrite));
        pa_threaded_mainloop_unlock(m_connection.Loop);
    }

private:
    // With the loop locked: drops what the stream has queued ahead of the card; false
    // when the stream is not ready or the server refused.
    bool FlushLocked()
    {
        if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return false;
        // Until the server tells the stream its timing again, what is written next is
        // heard after the sink's own latency only.
        const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
        const int64_t sinkUs = timing ? int64_t(timing->sink_usec) : m_latencyUs.load();
        pa_operation* operation = pa_stream_flush(m_stream, nullptr, nullptr);
        if (!operation)
            return false;
        m_latencyUs.store(sinkUs, std::memory_order_relaxed);
        pa_operation_unref(operation);
        m_ringsHeardUntilUs.store(0, std::memory_order_relaxed);
        m_flushedAtUs = SteadyClockUs();
        m_queuedUntilUs.store(m_flushedAtUs, std::memory_order_relaxed);
        AskTimingLocked();
        return true;
    }

    // With the loop locked: asks the server for the stream's timing (its answer comes to
    // OnTiming()). Asked when what the stream knows of it no longer holds (a flush, the
    // start of playing, a break) and at a write callback while no report is of use or
    // the last was asked for TimingEveryUs ago: the answer then comes on the wake-up of
    // a write, where the library's own timer (PA_STREAM_AUTO_TIMING_UPDATE) wakes the
    // thread once more for each report.
    void AskTimingLocked()
    {
        if (pa_operation* operation = pa_stream_update_timing_info(m_stream, nullptr, nullptr))
            pa_operation_unref(operation);
        m_timingAskedUs = SteadyClockUs();
    }

    // With the loop locked: `from` is the card's frame heard RewriteGuardUs from now, from
    // which a change can be written over the queue, and `endUs` when the next frame to
    // render is heard (the output's clock); false, with `from` the next frame to render
    // (nothing to write over), while the stream's timing is not known (just after a
    // flush).
    bool TimingLocked(uint64_t& from, int64_t& endUs)
    {
        const uint64_t written = Renderer().FramesRendered();
        from = written;
        int64_t latency = 0;
        if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY ||
            !LatencyUs(m_stream, latency) || latency <= RewriteGuardUs)
            return false;
        const int64_t now = SteadyClockUs();
        endUs = now + latency;
        from = FrameAt(now + RewriteGuardUs, endUs);
        return true;
    }

    uint64_t RewriteFromLocked()
    {
        uint64_t from = 0;
        int64_t endUs = 0;
        TimingLocked(from, endUs);
        return from;
    }

    // The card's frame heard at `us`, given that the next frame to render is heard at
    // `endUs` (0 for a moment before the kept frames).
    uint64_t FrameAt(int64_t us, int64_t endUs)
    {
        const uint64_t end = Renderer().FramesRendered();
        const uint64_t before = uint64_t(std::max<int64_t>(0, endUs - us)) * SoundOutputRate / 1000000;
        return end - std::min(end, before);
    }

    // With the loop locked: a ring due before the queued audio is heard, on a card that
    // plays, is mixed into that audio from its moment on, or from what is heard
    // RewriteGuardUs from now for one due at once, and never over audio that rings no
    // longer playing left in the queue (the end of the last file, which the next one
    // follows). False when it is to be left to the write callback: the stream's timing
    // is not known, its moment lies beyond the queue, or the ring's written audio would
    // not last through the queue (it would play silence in the middle of it).
    bool JoinLocked(TSoundRing* ring, int64_t startUs)
    {
        uint64_t from = 0;
        int64_t endUs = 0;
        if (!TimingLocked(from, endUs) || startUs >= endUs)
            return false;
        const uint64_t end = Renderer().FramesRendered();
        from = std::max({from, Renderer().StoppedUntil(), FrameAt(startUs, endUs)});
        if (from >= end || !ring->Holds(uint32_t(end - from)))
            return false;
        const int64_t fromUs = endUs - int64_t((end - from) * 1000000 / SoundOutputRate);
        ring->SetPlaying(true, std::max(startUs, fromUs));
        WriteOverLocked(Renderer().Join(ring, from, fromUs, m_rewrite));
        m_ringsHeardUntilUs.store(std::max(m_ringsHeardUntilUs.load(std::memory_order_relaxed), endUs),
                                  std::memory_order_relaxed);
        return true;
    }

    // With the loop locked: writes the `frames` last rendered frames of m_rewrite over
    // the queue (the server takes a write placed before the stream's write index, and
    // rewinds the sink for any of it already rendered); false when there was nothing to
    // write or the server refused.
    bool WriteOverLocked(uint32_t frames)
    {
        if (frames == 0)
            return false;
        const size_t bytes = size_t(frames) * 4;
        return pa_stream_write(m_stream, m_rewrite.data(), bytes, nullptr, -int64_t(bytes),
                               PA_SEEK_RELATIVE) >= 0;
    }

    // How far the stream is kept ahead of the card.
    static constexpr int64_t QueueUs = 900000;
    // How much the server asks for at a time.
    static constexpr int64_t TopUpUs = 400000;
    // How far ahead of what is heard a change written over the queue begins.
    static constexpr int64_t RewriteGuardUs = 30000;
    // How long after a flush an underflow is the flush's own.
    static constexpr int64_t FlushedUnderflowUs = 250000;
    // How often the stream's timing is asked for while it plays on (as often as the
    // library's own timer does).
    static constexpr int64_t TimingEveryUs = 1500000;
    // How far the server's last timing report and the library's interpolation may differ
    // for the report to be taken (the library's answer wanders by a few milliseconds).
    static constexpr int64_t ReportAgreesUs = 20000;

    // How long from now until the next frame written is heard; false when the stream's
    // timing is not known (just after a flush, before the server's first report).
    //
    // The server's last timing report says which byte of the stream the sink had taken at
    // the report's moment (its read index) and that this byte is heard the sink's latency
    // later; the frames after it follow without a gap while the stream plays. Reckoned
    // from the report itself, the answer is as steady as the card's clock. The library's
    // own answer (pa_stream_get_latency, interpolated between reports) wandered by 1-6 ms
    // from one top-up to the next, and every frame placed by it with it: that answer
    // stands in while the report cannot be used (the stream not playing, its indexes not
    // known, a server on another machine's clock) and when the two differ by more than it
    // ever wanders (the report's moment is on the wall clock: the clock set since).
    static bool LatencyUs(pa_stream* stream, int64_t& us)
    {
        pa_usec_t latency = 0;
        int negative = 0;
        const bool known = pa_stream_get_latency(stream, &latency, &negative) == 0;
        const int64_t libraryUs = negative ? -int64_t(latency) : int64_t(latency);
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        const pa_sample_spec* spec = pa_stream_get_sample_spec(stream);
        if (known && spec && ReportUsable(timing)) {
            timeval now{};
            pa_gettimeofday(&now);
            const int64_t ageUs = (int64_t(now.tv_sec) - int64_t(timing->timestamp.tv_sec)) * 1000000 +
                                  (int64_t(now.tv_usec) - int64_t(timing->timestamp.tv_usec));
            const int64_t bytesPerSecond = int64_t(pa_bytes_per_second(spec));
            const int64_t queuedUs =
                (timing->write_index - timing->read_index) * 1000000 / bytesPerSecond;
            const int64_t reportUs = int64_t(timing->sink_usec) + queuedUs - ageUs;
            if (std::abs(reportUs - libraryUs) < ReportAgreesUs) {
                us = reportUs;
                return true;
            }
        }
        us = libraryUs;
        return known;
    }

    // Whether a timing report tells where the stream's playing stands.
    static bool ReportUsable(const pa_timing_info* timing)
    {
        return timing && timing->playing && timing->synchronized_clocks &&
               !timing->read_index_corrupt && !timing->write_index_corrupt;
    }

    static void OnWrite(pa_stream* stream, size_t bytes, void* userdata)
    {
        auto* self = static_cast<TPulseSoundDevice*>(userdata);
        if (!ReportUsable(pa_stream_get_timing_info(stream)) ||
            SteadyClockUs() - self->m_timingAskedUs >= TimingEveryUs)
            self->AskTimingLocked();
        // What is written now is heard once the queue ahead of it has played. Until the
        // server has told the stream its timing (and just after a flush) the last
        // latency known stands in.
        int64_t latency = 0;
        if (LatencyUs(stream, latency))
            self->m_latencyUs.store(latency, std::memory_order_relaxed);
        const int64_t heardUs = SteadyClockUs() + self->m_latencyUs.load(std::memory_order_relaxed);
        uint64_t done = 0;
        while (bytes >= 4) {
            void* data = nullptr;
            size_t length = bytes;
            if (pa_stream_begin_write(stream, &data, &length) < 0 || !data)
                return;
            const uint32_t frames = uint32_t(length / 4);
            if (frames == 0) {
                pa_stream_cancel_write(stream);
                return;
            }
            // A channel reads what is heard as its ring's cursor less the card's queue,
            // two values this thread moves one after the other: the queue is moved on
            // first, and a block at a time (about 23 ms), so that a reading between the
            // two is at most a block behind and never ahead (a file's end is never told
            // before it is heard, a pause never skips).
            auto* out = static_cast<int16_t*>(data);
            for (uint32_t at = 0; at < frames;) {
                const uint32_t block = std::min(frames - at, TSoundRing::MaxBlock);
                const int64_t blockUs = heardUs + int64_t(done * 1000000 / SoundOutputRate);
                self->m_queuedUntilUs.store(
                    blockUs + int64_t(uint64_t(block) * 1000000 / SoundOutputRate),
                    std::memory_order_release);
                const uint32_t played = self->Renderer().Render(out + size_t(at) * 2, block, blockUs);
                if (played > 0)
                    self->m_ringsHeardUntilUs.store(
                        blockUs + int64_t(uint64_t(played) * 1000000 / SoundOutputRate),
                        std::memory_order_relaxed);
                at += block;
                done += block;
            }
            if (pa_stream_write(stream, data, size_t(frames) * 4, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            bytes -= size_t(frames) * 4;
        }
    }

    // At each timing report: when the last frame written is heard, as the report tells it.
    // After a flush the write callback can only guess that from the sink's latency until
    // the first report comes, and a busy server starts later than the guess.
    static void OnTiming(pa_stream* stream, void* userdata)
    {
        auto* self = static_cast<TPulseSoundDevice*>(userdata);
        int64_t latency = 0;
        if (!LatencyUs(stream, latency))
            return;
        self->m_latencyUs.store(latency, std::memory_order_relaxed);
        self->m_queuedUntilUs.store(SteadyClockUs() + latency, std::memory_order_relaxed);
    }

    // The server played the whole queue before more audio came: while a ring plays, a
    // break was heard, this thread having been held up longer than the queue lasts (a
    // machine too busy). Counted for the main thread to log (TakeBreaks()). A flush
    // empties the queue on purpose and is told the same way.
    static void OnUnderflow(pa_stream*, void* userdata)
    {
        auto* self = static_cast<TPulseSoundDevice*>(userdata);
        self->AskTimingLocked();
        if (SteadyClockUs() - self->m_flushedAtUs >= FlushedUnderflowUs &&
            self->Renderer().AnyPlaying())
            self->NoteBreak();
    }

    // The server began to play the stream (after a flush, once enough was written).
    static void OnStarted(pa_stream*, void* userdata)
    {
        static_cast<TPulseSoundDevice*>(userdata)->AskTimingLocked();
    }

    static void OnStreamState(pa_stream* stream, void* userdata)
    {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            static_cast<TPulseSoundDevice*>(userdata)->MarkLost();
    }

    static void OnContextState(pa_context* context, void* userdata)
    {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            static_cast<TPulseSoundDevice*>(userdata)->MarkLost();
    }

    TPulseConnection m_connection;
    pa_stream* m_stream = nullptr;
    std::atomic<int64_t> m_latencyUs{0}; // written by the sound thread and a flush
    // When the last frame written is heard (the output's clock): written by the sound
    // thread, set to the moment of a flush.
    std::atomic<int64_t> m_queuedUntilUs{0};
    // When the last frame a ring played into is heard (the output's clock); written by
    // the sound thread, reset by a flush, both with the loop locked.
    std::atomic<int64_t> m_ringsHeardUntilUs{0};
    std::vector<int16_t> m_rewrite; // main thread, with the loop locked
    int64_t m_flushedAtUs = 0;      // with the loop locked: the last flush (the output's clock)
    int64_t m_timingAskedUs = 0;    // with the loop locked: when the timing was last asked for
};

std::shared_ptr<TPulseSoundOutput> TPulseSoundOutput::Connect(const QString& server, int timeoutMs)
{
    TPulseConnection connection;
    if (!connection.Connect(server, timeoutMs, "kv-sound-list"))
        return nullptr;
    TSinkList cards;
    if (!ReadCards(connection, timeoutMs, cards))
        return nullptr;
    std::shared_ptr<TPulseSoundOutput> output(new TPulseSoundOutput);
    output->m_server = server;
    output->m_timeoutMs = timeoutMs;
    output->m_names = cards.Names;
    output->m_ids = cards.Ids;
    return output;
}

std::shared_ptr<TPulseSoundOutput> TPulseSoundOutput::Create(const QString& server, int timeoutMs)
{
    std::shared_ptr<TPulseSoundOutput> output = Connect(server, timeoutMs);
    if (!output) {
        qCWarning(kvSound).noquote()
            << "no sound server answers" << (server.isEmpty() ? QString() : server)
            << "- only the default output is offered; asking again every second";
        output.reset(new TPulseSoundOutput);
        output->m_server = server;
        output->m_timeoutMs = timeoutMs;
        output->m_names << QString::fromUtf8(DefaultOutputName);
        output->m_ids << QString();
        output->m_available = false;
    }
    output->m_watch = std::thread([raw = output.get()] { raw->Watch(); });
    return output;
}

TPulseSoundOutput::~TPulseSoundOutput()
{
    if (m_watch.joinable()) {
        WakeWatch(m_stopWatch);
        m_watch.join();
    }
}

// Holds a connection to the server and makes a new one when it fails: Available() says
// whether the server answers, and the log says when it goes and comes back. The sinks
// are read on every new connection and when the server says one came or went. While the
// server answers and its sinks are read the thread sleeps until the connection fails or
// a sink comes or goes; otherwise it asks again every second.
void TPulseSoundOutput::Watch()
{
    using namespace std::chrono;
    pthread_setname_np(pthread_self(), "kv-sound-watch");
    std::unique_ptr<TPulseConnection> connection;
    int quietSeconds = 0;
    bool readSinks = false;
    std::unique_lock<std::mutex> wait(m_watchMutex);
    for (;;) {
        wait.unlock();
        bool up = false;
        if (connection) {
            pa_threaded_mainloop_lock(connection->Loop);
            up = PA_CONTEXT_IS_GOOD(pa_context_get_state(connection->Context));
            pa_threaded_mainloop_unlock(connection->Loop);
            if (!up)
                connection.reset();
        }
        if (!connection) {
            auto fresh = std::make_unique<TPulseConnection>();
            if (fresh->Connect(m_server, std::min(m_timeoutMs, 1000), "kv-sound-watch")) {
                connection = std::move(fresh);
                up = true;
                readSinks = true;
                pa_threaded_mainloop_lock(connection->Loop);
                pa_context_set_state_callback(connection->Context, OnWatchState, this);
                pa_context_set_subscribe_callback(connection->Context, OnServerEvent, this);
                if (pa_operation* operation = pa_context_subscribe(
                        connection->Context, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr))
                    pa_operation_unref(operation);
                else
                    qCWarning(kvSound) << "the sound server does not tell when its cards change:"
                                       << pa_strerror(pa_context_errno(connection->Context));
                // A failure before the state callback was set is seen here.
                up = PA_CONTEXT_IS_GOOD(pa_context_get_state(connection->Context));
                pa_threaded_mainloop_unlock(connection->Loop);
            }
        }
        if (up && readSinks) {
            // Before the server is said to answer: whoever sees it answer finds its cards.
            TSinkList cards;
            if (ReadCards(*connection, std::min(m_timeoutMs, 1000), cards)) {
                readSinks = false;
                KeepCards(cards.Names, cards.Ids);
            } else {
                qCWarning(kvSound) << "the sound server did not list its cards in time; "
                                      "asking again in a second";
            }
        }
        if (up != m_available.load()) {
            m_available = up;
            quietSeconds = 0;
            if (up)
                qCInfo(kvSound) << "the sound server answers again";
            else
                qCWarning(kvSound) << "the sound server went away; asking again every second";
        } else if (!up && ++quietSeconds % 60 == 0) {
            qCWarning(kvSound) << "still no sound server after" << quietSeconds << "s";
        }
        wait.lock();
        const auto woken = [this] { return m_stopWatch || m_readSinks || m_lookAgain; };
        if (up && !readSinks)
            m_watchWake.wait(wait, woken);
        else
            m_watchWake.wait_for(wait, seconds(1), woken);
        if (m_stopWatch)
            break;
        readSinks = readSinks || m_readSinks;
        m_readSinks = false;
        m_lookAgain = false;
    }
}

void TPulseSoundOutput::WakeWatch(bool& reason)
{
    {
        std::lock_guard<std::mutex> guard(m_watchMutex);
        reason = true;
    }
    m_watchWake.notify_one();
}

void TPulseSoundOutput::ConnectionChanged()
{
    WakeWatch(m_lookAgain);
}

void TPulseSoundOutput::SinksChanged()
{
    WakeWatch(m_readSinks);
}

void TPulseSoundOutput::KeepCards(const QStringList& names, const QStringList& ids)
{
    std::lock_guard<std::mutex> guard(m_cardsMutex);
    m_newestNames = names;
    m_newestIds = ids;
    m_cardsRead = true;
}

bool TPulseSoundOutput::UpdateCards()
{
    QStringList names, ids;
    {
        std::lock_guard<std::mutex> guard(m_cardsMutex);
        if (!m_cardsRead)
            return false;
        m_cardsRead = false;
        names = m_newestNames;
        ids = m_newestIds;
    }
    if (names == m_names && ids == m_ids)
        return false;
    qCInfo(kvSound).noquote() << "the sound cards are now:" << names.join(", ");
    m_names = names;
    m_ids = ids;
    return true;
}

ESoundResult TPulseSoundOutput::Open(int index, std::shared_ptr<TSoundDevice>& device)
{
    device.reset();
    if (index < 0 || index >= m_ids.size() || !m_available.load())
        return ESoundResult::NoDriver;
    auto opened = std::make_shared<TPulseSoundDevice>(index, m_ids.at(index));
    const ESoundResult result = opened->Start(m_server, m_timeoutMs);
    if (result == ESoundResult::Ok)
        device = opened;
    return result;
}
