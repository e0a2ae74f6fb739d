#include "MonitorRecorder.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>

namespace kvtest
{

MonitorRecorder::MonitorRecorder(const QString& sink, int channels, const QString& file,
                                 const QString& server)
    : m_file(file), m_frameBytes(2 * channels)
{
    if (!file.isEmpty())
        m_process.setStandardOutputFile(file);
    QStringList arguments{"-d", sink + ".monitor", "--latency-msec=20", "--raw",
                          "--format=s16le", QString("--rate=%1").arg(Rate),
                          QString("--channels=%1").arg(channels)};
    if (!server.isEmpty())
        arguments << "-s" << server;
    m_process.start("parec", arguments);
}

MonitorRecorder::~MonitorRecorder()
{
    stop();
}

bool MonitorRecorder::started()
{
    return m_process.waitForStarted(5000);
}

bool MonitorRecorder::recording()
{
    return started() && m_process.waitForReadyRead(5000);
}

void MonitorRecorder::drain(int waitMs)
{
    m_process.waitForReadyRead(waitMs);
    const QByteArray more = m_process.readAllStandardOutput();
    if (more.isEmpty())
        return;
    m_data += more;
    const qint64 start =
        QDateTime::currentMSecsSinceEpoch() - qint64(m_data.size() / m_frameBytes) * 1000 / Rate;
    m_startedAt = m_startedAt == 0 ? start : std::min(m_startedAt, start);
}

QByteArray MonitorRecorder::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    drain();
    if (!m_file.isEmpty() && m_data.isEmpty()) {
        QFile file(m_file);
        if (file.open(QIODevice::ReadOnly))
            m_data = file.readAll();
    }
    return m_data;
}

} // namespace kvtest
