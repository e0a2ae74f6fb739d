#pragma once
// Files whose reads stop answering part way, as on a network or USB mount that hangs:
// while a TStallingFiles lives, the audio file reader reads every file whose name ends
// in the given text through a source that holds each read past `stallAt` bytes until
// Release() (or 30 s); made not armed, only from Arm() on. Other files are read from the
// disk as usual. Header only: for the test programs that link the audio engine.
#include "cbAudioFileRead.h"

#include <QFile>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

namespace kvtest
{

class TStallingFiles
{
public:
    TStallingFiles(const QString& suffix, qint64 stallAt, bool armed = true)
        : m_gate(std::make_shared<TGate>())
    {
        m_gate->Armed = armed;
        TcbAudioFileReader::SetSourceHook(
            [suffix, stallAt, gate = m_gate](const QString& name) -> std::unique_ptr<TAudioSource> {
                QFile file(name);
                if (!name.endsWith(suffix) || !file.open(QIODevice::ReadOnly))
                    return nullptr;
                return std::make_unique<TSource>(file.readAll(), stallAt, gate);
            });
    }
    ~TStallingFiles()
    {
        TcbAudioFileReader::SetSourceHook({});
        Release();
    }
    TStallingFiles(const TStallingFiles&) = delete;
    TStallingFiles& operator=(const TStallingFiles&) = delete;

    // Reads past `stallAt` are held from now on.
    void Arm()
    {
        std::lock_guard<std::mutex> guard(m_gate->Lock);
        m_gate->Armed = true;
    }
    // Every held read goes on, and no read is held from now on.
    void Release()
    {
        {
            std::lock_guard<std::mutex> guard(m_gate->Lock);
            m_gate->Open = true;
        }
        m_gate->Changed.notify_all();
    }
    // Reads held now.
    int Held() const
    {
        std::lock_guard<std::mutex> guard(m_gate->Lock);
        return m_gate->Held;
    }

private:
    struct TGate {
        mutable std::mutex Lock;
        std::condition_variable Changed;
        bool Armed = true;
        bool Open = false;
        int Held = 0;
    };
    class TSource : public TAudioSource
    {
    public:
        TSource(QByteArray bytes, qint64 stallAt, std::shared_ptr<TGate> gate)
            : m_bytes(std::move(bytes)), m_stallAt(stallAt), m_gate(std::move(gate))
        {
        }
        int Read(uint8_t* buffer, int size) override
        {
            std::unique_lock<std::mutex> wait(m_gate->Lock);
            if (m_gate->Armed && m_at + size > m_stallAt) {
                ++m_gate->Held;
                m_gate->Changed.wait_for(wait, std::chrono::seconds(30),
                                         [&] { return m_gate->Open; });
                --m_gate->Held;
            }
            wait.unlock();
            const int count = int(std::clamp<qint64>(m_bytes.size() - m_at, 0, size));
            std::memcpy(buffer, m_bytes.constData() + m_at, size_t(count));
            m_at += count;
            return count;
        }
        int64_t Size() const override { return m_bytes.size(); }
        bool SeekTo(int64_t offset) override
        {
            m_at = offset;
            return true;
        }
        int64_t Offset() const override { return m_at; }

    private:
        QByteArray m_bytes;
        qint64 m_stallAt;
        qint64 m_at = 0;
        std::shared_ptr<TGate> m_gate;
    };

    std::shared_ptr<TGate> m_gate;
};

} // namespace kvtest
