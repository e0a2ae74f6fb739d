#pragma once
// Records what a sound server's sink plays: parec on the sink's monitor, raw 16-bit
// samples at 44.1 kHz from construction until stop(). With a file, parec writes there
// and the recording goes on while the test's thread is busy; stop() then reads it.
#include "ChildProcess.h"

#include <QByteArray>
#include <QString>

namespace kvtest
{

class MonitorRecorder
{
public:
    static constexpr int Rate = 44100;

    // `server`: another sound server than the usual one ($PULSE_SERVER).
    explicit MonitorRecorder(const QString& sink, int channels = 2, const QString& file = {},
                             const QString& server = {});
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // parec is running.
    bool started();
    // parec takes a while to connect: true once the first sound has come in.
    bool recording();
    // Takes in what parec has written, waiting at most waitMs for something (with
    // `toEnd`, for parec's output to close).
    void drain(int waitMs = 0, bool toEnd = false);
    // Ends the recording; all that was recorded, channels interleaved.
    QByteArray stop();
    // Milliseconds since the epoch of the first sample, reckoned back from the data as it
    // was drained: the monitor may hand over sound played before the recorder started,
    // and the data arrives late, never early. 0 before anything came in.
    qint64 startedAt() const { return m_startedAt; }
    // Milliseconds since the epoch at which frame `frame` of the recording was heard.
    qint64 heardAt(qint64 frame) const { return m_startedAt + frame * 1000 / Rate; }

private:
    ChildProcess m_process;
    QStringList m_arguments;
    ChildProcess::Setup m_setup;
    bool m_started = false;
    QString m_file;
    int m_frameBytes;
    QByteArray m_data;
    qint64 m_startedAt = 0;
};

} // namespace kvtest
