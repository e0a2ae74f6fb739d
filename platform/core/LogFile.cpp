/*
 * Appends timestamped lines to one file under a mutex, keeping it open between calls. Write closes
 * the file when its folder changes and rotates before a line that would push a non-empty file past
 * m_maxBytes. It then opens the file if needed and writes; m_failedFile limits failure reports to
 * one per file.
 */
#include "LogFile.h"

#include "Clock.h"

#include <QDir>
#include <cstdio>

TLogFile::TLogFile(const QString& fileName) : m_fileName(fileName) {}

QByteArray TLogFile::Line(const QString& text)
{
    // One line each, whatever the text holds.
    QString flat = text;
    flat.replace(u'\n', u' ').replace(u'\r', u' ');
    return (Clock::now().toString("yyyy-MM-dd HH:mm:ss.zzz") + "  " + flat + "\n").toUtf8();
}

QString TLogFile::FileName(const QString& folder) const
{
    return folder + "/" + m_fileName;
}

void TLogFile::SetMaxBytes(qint64 bytes)
{
    QMutexLocker lock(&m_lock);
    m_maxBytes = qMax<qint64>(256, bytes);
}

void TLogFile::Close()
{
    QMutexLocker lock(&m_lock);
    m_file.close();
    m_failedFile.clear();
}

void TLogFile::RotateLocked(const QString& name)
{
    m_file.close();
    // Shifts from the oldest down, so no rename overwrites a file still to move: .3 is removed, .2
    // becomes .3, .1 becomes .2, then the file becomes .1.
    QFile::remove(name + "." + QString::number(KeptFiles));
    for (int i = KeptFiles - 1; i >= 1; --i)
        QFile::rename(name + "." + QString::number(i), name + "." + QString::number(i + 1));
    QFile::rename(name, name + ".1");
}

void TLogFile::ReportFailureLocked(const QString& why)
{
    if (m_failedFile == m_file.fileName())
        return;
    m_failedFile = m_file.fileName();
    std::fprintf(stderr, "kelmarvoxen: cannot write the log %s: %s\n", qPrintable(m_failedFile),
                 qPrintable(why));
}

void TLogFile::Write(const QString& folder, const QByteArray& line)
{
    QMutexLocker lock(&m_lock);
    const QString name = FileName(folder);
    if (m_file.isOpen() && m_file.fileName() != name)
        m_file.close();
    // Requiring a non-empty file keeps a line longer than the limit from rotating endlessly.
    // Example: with a limit of 256, a 200-byte file and a 100-byte line rotate, while an empty
    // file simply takes the line.
    if (m_file.isOpen() && m_file.size() + line.size() > m_maxBytes && m_file.size() > 0)
        RotateLocked(name);
    if (!m_file.isOpen()) {
        QDir().mkpath(folder);
        m_file.setFileName(name);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            ReportFailureLocked(m_file.errorString());
            return;
        }
        // A file already too full when opened, such as one left from an earlier run, is rotated
        // before the line goes in.
        if (m_file.size() > 0 && m_file.size() + line.size() > m_maxBytes) {
            RotateLocked(name);
            m_file.setFileName(name);
            if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
                ReportFailureLocked(m_file.errorString());
                return;
            }
        }
    }
    if (m_file.write(line) != line.size())
        ReportFailureLocked(m_file.errorString());
    else
        m_failedFile.clear();
}
