#include "ResidentPages.h"

#include <QFile>

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21 // Linux 5.4
#endif

int ReleaseFilePages(const std::function<bool(const QString& path)>& release)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    // Read whole first: advising while reading would change the text being read.
    const QList<QByteArray> lines = maps.readAll().split('\n');
    int advised = 0;
    bool unknownAdvice = false;
    for (const QByteArray& line : lines) {
        // "start-end perms offset device inode   path": the path is all from its first '/'.
        const QList<QByteArray> fields = line.simplified().split(' ');
        const qsizetype slash = line.indexOf('/');
        if (fields.size() < 6 || slash < 0)
            continue;
        const QByteArray& perms = fields.at(1);
        if (perms.size() < 4 || perms.at(1) == 'w' || perms.at(3) == 's')
            continue; // written to, or shared memory: not a file's pages to drop
        if (!release(QString::fromUtf8(line.mid(slash))))
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        bool okStart = false, okEnd = false;
        const quintptr start = range.value(0).toULongLong(&okStart, 16);
        const quintptr end = range.value(1).toULongLong(&okEnd, 16);
        if (!okStart || !okEnd || end <= start)
            continue;
        if (madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT) == 0)
            ++advised;
        else if (errno == EINVAL)
            unknownAdvice = true; // an older kernel, or a mapping it will not page out
    }
    return advised == 0 && unknownAdvice ? -1 : advised;
}

qint64 ResidentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 pages = statm.readAll().split(' ').value(1).toLongLong(&ok);
    return ok ? pages * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}
