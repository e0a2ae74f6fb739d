#pragma once
// For the readers that take a file name: the input is written to a file in a private
// temporary folder made once per run.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>

namespace kvfuzz
{

inline QString writeInput(const uint8_t* data, size_t size, const char* name)
{
    static QTemporaryDir dir;
    const QString fileName = dir.filePath(QString::fromLatin1(name));
    QFile file(fileName);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort(); // the run itself is broken, not the reader
    return fileName;
}

// A property that must hold: a failure is a finding.
inline void require(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace kvfuzz
