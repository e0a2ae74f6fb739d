/*
 * Implements the silent back end. Each Open() makes a TNullSoundDevice for one card index, and the
 * output keeps only a weak pointer to it, so the caller's shared pointer decides how long it
 * lives. On the real-time clock each device renders, on its own thread, the frames due since that
 * thread began. On the manual clock Advance() renders the same number of frames on every live
 * device and can append them to a capture buffer per card. A list given to ChangeCards() is taken
 * on only at UpdateCards().
 */
#include "NullSoundOutput.h"

#include "SoundDevice.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// An opened silent card. On the real-time clock its thread mixes the frames that are
// due every 20 ms; the mixed sound is dropped.
class TNullSoundDevice : public TSoundDevice
{
public:
    // Only the real-time clock gets a thread; on the manual clock Advance() drives Play().
    TNullSoundDevice(int index, const QString& id, bool realTime) : TSoundDevice(index, id)
    {
        if (realTime)
            m_thread = std::thread([this] { Run(); });
    }

    ~TNullSoundDevice() override
    {
        if (m_thread.joinable()) {
            {
                // m_stop is set under the mutex, so the waiting predicate cannot miss it between
                // its check and its sleep.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_stop = true;
            }
            m_wake.notify_one();
            m_thread.join();
        }
    }

    // Plays `frames` frames, the first of them heard at `heardUs` (the output's clock).
    void Play(uint32_t frames, QByteArray* capture, int64_t heardUs)
    {
        if (Lost())
            return; // a card that went away plays nothing more
        for (uint64_t done = 0; frames > 0;) {
            // m_out holds Block stereo frames, so longer requests are rendered in pieces of at
            // most 1024.
            const uint32_t block = std::min<uint32_t>(frames, Block);
            // Each piece's time moves on by what came before: at 44100 Hz, done = 1024 adds 23219
            // µs.
            Renderer().Render(m_out, block, heardUs + int64_t(done * 1000000 / SoundOutputRate));
            done += block;
            if (capture)
                capture->append(reinterpret_cast<const char*>(m_out), int(block * 4));
            frames -= block;
        }
    }

    void Lose() { MarkLost(); }

private:
    static constexpr uint32_t Block = 1024;

    void Run()
    {
        using namespace std::chrono;
        const auto start = steady_clock::now();
        const int64_t startUs = SteadyClockUs();
        uint64_t played = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate is true only once m_stop is set, so the loop wakes every 20 ms until the
        // destructor stops it.
        while (!m_wake.wait_for(lock, milliseconds(20), [this] { return m_stop; })) {
            const auto elapsed = duration_cast<microseconds>(steady_clock::now() - start);
            // Frames due since start: 1 s elapsed at 44100 Hz gives 44100.
            const uint64_t due = uint64_t(elapsed.count()) * SoundOutputRate / 1000000;
            // After a long stall, skip rather than race through the backlog.
            if (due > played + SoundOutputRate)
                played = due - SoundOutputRate / 10;
            // The mix runs unlocked so the destructor can set m_stop without waiting for it.
            lock.unlock();
            Play(uint32_t(due - played), nullptr,
                 startUs + int64_t(played * 1000000 / SoundOutputRate));
            lock.lock();
            played = due;
        }
    }

    int16_t m_out[Block * 2];
    std::thread m_thread;
    std::mutex m_mutex; // guards m_stop; the mix runs outside it
    std::condition_variable m_wake;
    bool m_stop = false;
};

TNullSoundOutput::TNullSoundOutput(const QStringList& cardNames, TClock clock)
    : m_names(cardNames), m_clock(clock), m_captured(size_t(cardNames.size()))
{
}

TNullSoundOutput::~TNullSoundOutput() = default;

QStringList TNullSoundOutput::CardIds() const
{
    QStringList ids;
    for (int i = 0; i < m_names.size(); ++i)
        ids << (i == 0 ? QString() : QStringLiteral("null:") + m_names[i]);
    return ids;
}

bool TNullSoundOutput::UpdateCards()
{
    if (!m_newNames)
        return false;
    const bool changed = *m_newNames != m_names;
    m_names = *m_newNames;
    m_newNames.reset();
    // The list only grows, so captures of cards that went away stay readable by index.
    m_captured.resize(std::max(m_captured.size(), size_t(m_names.size())));
    return changed;
}

ESoundResult TNullSoundOutput::Open(int index, std::shared_ptr<TSoundDevice>& device)
{
    device.reset();
    if (index < 0 || index >= m_names.size())
        return ESoundResult::NoDriver;
    // Devices the callers have released are pruned before a new one is added.
    std::erase_if(m_devices, [](const auto& weak) { return weak.expired(); });
    auto opened =
        std::make_shared<TNullSoundDevice>(index, CardIds().at(index), m_clock == RealTime);
    m_devices.push_back(opened);
    // Trimmed to leave room for one: at 256 entries one is removed, and the append brings it back
    // to 256.
    if (m_opened.size() >= OpenedCardsKept)
        m_opened.remove(0, m_opened.size() - OpenedCardsKept + 1);
    m_opened << index;
    device = opened;
    return ESoundResult::Ok;
}

int64_t TNullSoundOutput::ClockUs() const
{
    if (m_clock == RealTime)
        return TSoundOutput::ClockUs();
    // The manual clock is the frames advanced so far: 44100 frames at 44100 Hz read as 1000000 µs.
    return int64_t(m_frames.load() * 1000000 / SoundOutputRate);
}

void TNullSoundOutput::Advance(uint32_t frames)
{
    if (m_clock != Manual)
        return;
    // Read before the count moves on, so each card's first new frame is heard at the old clock
    // time.
    const int64_t heardUs = ClockUs();
    m_frames += frames;
    for (auto it = m_devices.begin(); it != m_devices.end();) {
        if (auto device = it->lock()) {
            // Capture goes to the device's own card index; a device whose weak pointer has expired
            // is erased instead.
            device->Play(frames, m_capture ? &m_captured[size_t(device->CardIndex())] : nullptr,
                         heardUs);
            ++it;
        } else {
            it = m_devices.erase(it);
        }
    }
}

QByteArray TNullSoundOutput::Captured(int cardIndex) const
{
    if (cardIndex < 0 || size_t(cardIndex) >= m_captured.size())
        return {};
    return m_captured[size_t(cardIndex)];
}

void TNullSoundOutput::ClearCapture()
{
    for (QByteArray& captured : m_captured)
        captured.clear();
}

void TNullSoundOutput::LoseCards()
{
    for (const auto& weak : m_devices) {
        if (auto device = weak.lock())
            device->Lose();
    }
}

int TNullSoundOutput::OpenDeviceCount() const
{
    int count = 0;
    for (const auto& device : m_devices)
        count += device.expired() ? 0 : 1;
    return count;
}
