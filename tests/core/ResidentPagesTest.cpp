#include "ResidentPages.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

constexpr size_t FileBytes = 4 << 20;

// A file of FileBytes, mapped read-only and read through, so that all of it is resident.
struct TMappedFile {
    QString Path;
    const char* Data = nullptr;
    explicit TMappedFile(const QString& path) : Path(path)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(FileBytes, 'k')) != FileBytes)
            return;
        file.close();
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        void* mapped = mmap(nullptr, FileBytes, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (mapped == MAP_FAILED)
            return;
        Data = static_cast<const char*>(mapped);
        volatile char sum = 0;
        for (size_t at = 0; at < FileBytes; at += 4096)
            sum = char(sum + Data[at]);
    }
    ~TMappedFile()
    {
        if (Data)
            munmap(const_cast<char*>(Data), FileBytes);
    }
    // Kilobytes of the mapping resident in this process (its lines of /proc/self/smaps).
    qint64 ResidentKb() const
    {
        QFile smaps("/proc/self/smaps");
        if (!smaps.open(QIODevice::ReadOnly))
            return -1;
        bool ours = false;
        for (const QByteArray& line : smaps.readAll().split('\n')) {
            // A mapping's first line starts with its address range, "start-end".
            if (line.left(line.indexOf(' ')).contains('-'))
                ours = line.endsWith(QFile::encodeName(Path));
            else if (ours && line.startsWith("Rss:"))
                return line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }
};

} // namespace

// The mappings chosen leave memory; the others stay.
TEST(ResidentPages, TheChosenFilesPagesLeaveMemoryAndTheOthersStay)
{
    QTemporaryDir dir;
    const TMappedFile released(dir.filePath("released.bin"));
    const TMappedFile kept(dir.filePath("kept.bin"));
    ASSERT_TRUE(released.Data && kept.Data);
    ASSERT_GE(released.ResidentKb(), 4000);
    ASSERT_GE(kept.ResidentKb(), 4000);

    const int advised = ReleaseFilePages([&](const QString& path) { return path == released.Path; });
    if (advised < 0)
        GTEST_SKIP() << "the kernel does not page out on advice";
    EXPECT_EQ(advised, 1);
    EXPECT_LT(released.ResidentKb(), 100);
    EXPECT_GE(kept.ResidentKb(), 4000);
    // The process's own count moves with everything else it does (a sanitizer's heap): only
    // that it can be read is asked of it.
    EXPECT_GT(ResidentKb(), 0);
    // What is needed again comes back.
    EXPECT_EQ(released.Data[FileBytes - 1], 'k');
}
