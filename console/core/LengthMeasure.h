#pragma once
// TLengthMeasure finds out, on a thread of its own, whether the files of the lists are
// there and how long they are, so that a list of thousands of entries, loaded at the
// start or dropped into a watched folder, never holds the main thread (and with it the
// schedule clock) on the disk. The lists ask; the answers come back on the main thread,
// in the order asked, a batch at a time.
//
// A note on threads: Ask() and the answers run on the thread that made the object (the
// main thread); the measure function runs on the measuring thread only.
#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TLengthMeasure : public QObject
{
    Q_OBJECT
public:
    // Whole seconds of an audio file; runs on the measuring thread. An exception counts as
    // a length of 0.
    using MeasureFn = std::function<int(const QString& path)>;

    explicit TLengthMeasure(MeasureFn measure, QObject* parent = nullptr);
    // Questions not answered yet are dropped; a measure under way is waited for.
    ~TLengthMeasure() override;

    struct TAnswer {
        int List = 0;
        QString Path;
        bool Present = false; // the file is there
        int Seconds = 0;      // measured when asked for and present, else 0
    };
    // Whether `path` is a file and, with `measure`, its length, for list `list`.
    void Ask(int list, const QString& path, bool measure);
    // Questions asked and not answered yet.
    int Pending() const { return m_pending; }

    // The length of an audio file through the audio file reader (any thread).
    static int ReadSeconds(const QString& path);

signals:
    void Answered(const TAnswer& answer);

private:
    struct TQuestion {
        int List;
        QString Path;
        bool Measure;
    };
    struct TShared;
    void Deliver(std::vector<TAnswer> answers);
    static void Run(std::shared_ptr<TShared> shared, MeasureFn measure, QObject* target);

    std::shared_ptr<TShared> m_shared;
    std::thread m_thread;
    int m_pending = 0;
};
