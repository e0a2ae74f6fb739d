/*
 * Records a sink's monitor through a parec child. With no file, parec's output is captured by
 * ChildProcess and gathered into m_data by drain; with a file, parec writes there and stop reads
 * it back. The constructor starts parec at once and keeps its arguments and setup, so that
 * recording() can start it again. startedAt is reckoned from each drained chunk's arrival time.
 */
#include "MonitorRecorder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>

namespace kvtest
{

MonitorRecorder::MonitorRecorder(const QString& sink, int channels, const QString& file,
                                 const QString& server)
    : m_file(file), m_frameBytes(2 * channels)
{
    ChildProcess::Setup setup;
    setup.output = file.isEmpty() ? ChildProcess::Output::Capture : ChildProcess::Output::File;
    setup.outputFile = file;
    QStringList arguments{"-d", sink + ".monitor", "--latency-msec=20", "--raw",
                          "--format=s16le", QString("--rate=%1").arg(Rate),
                          QString("--channels=%1").arg(channels)};
    if (!server.isEmpty())
        arguments << "-s" << server;
    m_arguments = arguments;
    m_setup = setup;
    m_started = m_process.start("parec", arguments, setup);
}

MonitorRecorder::~MonitorRecorder()
{
    stop();
}

bool MonitorRecorder::started()
{
    return m_started;
}

bool MonitorRecorder::recording()
{
    // With a file the sound never comes through the pipe, so there is nothing to wait for here.
    if (!started() || !m_file.isEmpty())
        return false;
    // Seldom, on a busy machine, parec connects and then hands over nothing: it is started
    // once more rather than failing the test.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QElapsedTimer waited;
        waited.start();
        while (m_data.isEmpty() && m_process.running() && waited.elapsed() < 4000)
            drain(100);
        if (!m_data.isEmpty() || attempt == 2)
            break;
        std::fprintf(stderr, "parec on %s gave nothing in %lld ms (%s); starting it again\n",
                     qPrintable(m_arguments.value(1)), qint64(waited.elapsed()),
                     m_process.running() ? "running" : "ended");
        // The old process is reaped and its data and start time dropped, so the next try is
        // reckoned from its own chunks alone.
        stop();
        m_data.clear();
        m_startedAt = 0;
        if (!m_process.start("parec", m_arguments, m_setup))
            return false;
    }
    return !m_data.isEmpty();
}

void MonitorRecorder::drain(int waitMs, bool toEnd)
{
    for (const ChildProcess::Chunk& chunk : m_process.readChunks(waitMs, toEnd)) {
        m_data += chunk.Data;
        // A chunk arriving at time T ends all data so far, so the first frame was heard at T minus
        // that data's length. For example, 88200 bytes of stereo is 22050 frames, or 500 ms, so an
        // arrival at 10000 gives 9500. The smallest value over all chunks is kept, since late
        // arrival only pushes the estimate later.
        const qint64 start = chunk.ArrivedAt - qint64(m_data.size() / m_frameBytes) * 1000 / Rate;
        m_startedAt = m_startedAt == 0 ? start : std::min(m_startedAt, start);
    }
}

QByteArray MonitorRecorder::stop()
{
    if (m_process.running()) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Takes in whatever output is left after the child has ended, waiting for the pipe to close.
    drain(5000, true);
    // The file is read only when nothing came through the pipe.
    if (!m_file.isEmpty() && m_data.isEmpty()) {
        QFile file(m_file);
        if (file.open(QIODevice::ReadOnly))
            m_data = file.readAll();
    }
    return m_data;
}

} // namespace kvtest
