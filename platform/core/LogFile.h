#pragma once
// A log file that holds whole lines and stays bounded: appended to, and when it passes
// its size limit renamed to NAME.1 (older ones move to .2 and .3, the oldest dropped),
// so that it never holds more than four files of the limit. The folder is given with
// each line, so that a log follows its folder when that is changed.
//
// A note on threads: every member may be called from any thread but the sound server's
// callback; a line is written whole before the call returns.
#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QString>

class TLogFile
{
public:
    static constexpr int KeptFiles = 3;

    // fileName: the file's name within its folder.
    explicit TLogFile(const QString& fileName);

    QString FileName(const QString& folder) const;
    // The size at which the file is rotated; 1 MiB unless changed (at least 256 bytes).
    void SetMaxBytes(qint64 bytes);
    // Closes the file; the next line opens it again.
    void Close();
    // One line of the log: the clock seam's time, then the text on one line.
    static QByteArray Line(const QString& text);
    // Appends the line (with its line end) to folder/fileName, creating the folder. A line
    // that cannot be written is reported once on the standard error stream and otherwise
    // dropped: logging never stops the program.
    void Write(const QString& folder, const QByteArray& line);

private:
    void RotateLocked(const QString& name);
    void ReportFailureLocked(const QString& why);

    QMutex m_lock;
    const QString m_fileName;
    qint64 m_maxBytes = 1024 * 1024;
    QFile m_file;
    QString m_failedFile; // the file last reported as not writable; empty once it was
};
