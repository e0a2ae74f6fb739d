/*
 * Takes a single-instance lock by holding flock on a file that the object opens and keeps open.
 * TryLock stores the descriptor on success, and the destructor closes it, which releases the lock.
 * A second TryLock on an object that already holds the lock returns Taken at once.
 */
#include "InstanceLock.h"

#include "CoreLog.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TInstanceLock::TInstanceLock(const QString& fileName) : m_fileName(fileName) {}

TInstanceLock::~TInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // frees the lock; the file stays for the next holder
}

TInstanceLock::TResult TInstanceLock::TryLock()
{
    if (m_fd >= 0)
        return Taken;
    const QByteArray path = QFile::encodeName(m_fileName);
    // O_NOFOLLOW refuses a symbolic link in place of the lock file; mode 0600 applies only when
    // the file is created.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCCritical(kvCore).noquote() << "cannot open the lock file" << m_fileName << "-"
                                     << std::strerror(errno);
        return Failed;
    }
    // LOCK_NB makes a held lock fail with EWOULDBLOCK instead of waiting; the descriptor is closed
    // on every failure.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return HeldElsewhere;
        qCCritical(kvCore).noquote() << "cannot lock" << m_fileName << "-" << std::strerror(error);
        return Failed;
    }
    m_fd = fd;
    return Taken;
}
