/*
 * Tests TInstanceLock, which lets one holder at a time take a named lock file, with TryLock
 * answering Taken, HeldElsewhere or Failed. The lock goes with a holder that has the file open,
 * not with the file's existence or contents, so a file left behind does not block it, and a
 * holder's end, by destruction or by being killed, frees it.
 */
#include "InstanceLock.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(InstanceLock, OneHolderAtATimeAndTheNextOneAfterIt)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("console.lock");
    {
        QFile left(name); // a file left behind by a holder that ended
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("1234\n");
    }
    // Held through a pointer so reset() can end the first holder halfway through the test.
    auto first = std::make_unique<TInstanceLock>(name);
    EXPECT_EQ(first->TryLock(), TInstanceLock::Taken);
    EXPECT_EQ(first->TryLock(), TInstanceLock::Taken); // asking again keeps it
    TInstanceLock second(name);
    EXPECT_EQ(second.TryLock(), TInstanceLock::HeldElsewhere);
    first.reset();
    EXPECT_EQ(second.TryLock(), TInstanceLock::Taken);

    // A lock file whose folder does not exist cannot be opened, which gives Failed rather than
    // HeldElsewhere.
    TInstanceLock nowhere(dir.filePath("missing/console.lock"));
    EXPECT_EQ(nowhere.TryLock(), TInstanceLock::Failed);
}

TEST(InstanceLock, AHolderThatIsKilledFreesIt)
{
    QTemporaryDir dir;
    const QByteArray name = QFile::encodeName(dir.filePath("console.lock"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only calls that are safe after a fork: take the lock, say so, wait to be killed.
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT, 0600);
        // The child locks with a plain flock, so HeldElsewhere below shows TInstanceLock conflicts
        // with a flock on the same file.
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            _exit(1);
        const char yes = 1;
        if (::write(ready[1], &yes, 1) != 1)
            _exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    // Blocks until the child holds the lock, so the check below cannot run before the child has
    // started.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    TInstanceLock lock(QString::fromLocal8Bit(name));
    EXPECT_EQ(lock.TryLock(), TInstanceLock::HeldElsewhere);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The lock is dropped when the killed process's descriptors close; waitpid makes sure that has
    // happened before TryLock is asked again.
    EXPECT_EQ(lock.TryLock(), TInstanceLock::Taken);
}
