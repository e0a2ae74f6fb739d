#include "WholeFile.h"

#include "CoreLog.h"

#include <QSaveFile>

#include <algorithm>

bool WriteWholeFile(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    // Unbuffered, so that a short write (disk full, size limit) shows in write()'s
    // result: commit() does not see errors of the flush it makes itself and would
    // put a cut file in place of the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCWarning(kvCore) << "cannot write" << fileName << ":" << file.errorString();
        return false;
    }
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        qCWarning(kvCore).nospace() << "cannot write " << fileName << ": " << std::max<qint64>(written, 0)
                                    << " of " << bytes.size() << " bytes written (disk full?)";
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(kvCore) << "cannot replace" << fileName << ":" << file.errorString();
        return false;
    }
    return true;
}
