#include "LengthMeasure.h"

#include "ConsoleLog.h"
#include "cbAudioFileRead.h"

#include <QFileInfo>
#include <QMetaObject>
#include <pthread.h>

struct TLengthMeasure::TShared {
    std::mutex Lock; // guards what follows
    std::condition_variable Wake;
    std::deque<TQuestion> Questions;
    bool Stop = false;
    bool Busy = false; // measuring
};

TLengthMeasure::TLengthMeasure(MeasureFn measure, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<TShared>())
{
    m_thread = std::thread(&TLengthMeasure::Run, m_shared, std::move(measure), this);
}

TLengthMeasure::~TLengthMeasure()
{
    bool busy = false;
    {
        std::lock_guard<std::mutex> guard(m_shared->Lock);
        m_shared->Stop = true;
        m_shared->Questions.clear();
        busy = m_shared->Busy;
    }
    m_shared->Wake.notify_one();
    // A file that does not answer (a hung mount) is not waited for: the thread ends once
    // it does, touching nothing but what it shares.
    if (busy)
        m_thread.detach();
    else
        m_thread.join();
}

void TLengthMeasure::Ask(int list, const QString& path, bool measure)
{
    {
        std::lock_guard<std::mutex> guard(m_shared->Lock);
        m_shared->Questions.push_back({list, path, measure});
    }
    ++m_pending;
    m_shared->Wake.notify_one();
}

int TLengthMeasure::ReadSeconds(const QString& path)
{
    return int(TcbAudioFileReader(path).Length() / 10000000);
}

void TLengthMeasure::Deliver(std::vector<TAnswer> answers)
{
    m_pending -= int(answers.size());
    for (const TAnswer& answer : answers)
        emit Answered(answer);
}

// Answers the questions in order and hands them to the main thread in batches: at once
// when the queue runs empty, else every 100 answers, so that a long queue costs the main
// thread a queued call per batch.
void TLengthMeasure::Run(std::shared_ptr<TShared> shared, MeasureFn measure, QObject* target)
{
    pthread_setname_np(pthread_self(), "kv-lengths");
    constexpr size_t Batch = 100;
    std::vector<TAnswer> answers;
    std::unique_lock<std::mutex> wait(shared->Lock);
    for (;;) {
        shared->Wake.wait(wait, [&] { return shared->Stop || !shared->Questions.empty(); });
        if (shared->Stop)
            return;
        const TQuestion question = shared->Questions.front();
        shared->Questions.pop_front();
        shared->Busy = true;
        wait.unlock();
        TAnswer answer{question.List, question.Path, QFileInfo(question.Path).isFile(), 0};
        if (answer.Present && question.Measure) {
            try {
                answer.Seconds = std::max(0, measure(question.Path));
            } catch (const std::exception& e) {
                qCWarning(kvConsole) << "cannot measure" << question.Path << ":" << e.what();
            }
        }
        answers.push_back(std::move(answer));
        wait.lock();
        shared->Busy = false;
        if (shared->Stop)
            return;
        if (answers.size() >= Batch || shared->Questions.empty()) {
            // The object outlives the call: it stops this thread (under the lock) before it
            // goes, and a call queued before it runs is dropped with it.
            auto* self = static_cast<TLengthMeasure*>(target);
            QMetaObject::invokeMethod(
                self,
                [self, batch = std::move(answers)]() mutable { self->Deliver(std::move(batch)); },
                Qt::QueuedConnection);
            answers.clear();
        }
    }
}
