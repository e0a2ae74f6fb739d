// kv_stallfs SOURCE MOUNTPOINT STALL_AFTER_MS
// Mounts a read-only view of the folder SOURCE (its files only) at MOUNTPOINT, in the
// foreground, until it is unmounted (fusermount3 -u). Files whose names begin with
// "stall" answer reads as they are until STALL_AFTER_MS after the first read of one of
// them; from then on each of their reads is held for 20 seconds before it is answered,
// as on a network or USB mount that hangs while a file plays. Each held read is told on
// standard error ("held <name> at <offset>"). Other files always read as they are.
#define FUSE_USE_VERSION 35
#include <fuse.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
std::string g_source;
std::chrono::milliseconds g_stallAfter{0};
// When the reads begin to hang, in the steady clock's nanoseconds; 0 before the first read.
std::atomic<int64_t> g_stallFromNs{0};

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
constexpr int HoldSeconds = 20;

std::string sourcePath(const char* path)
{
    return g_source + path;
}

bool stalls(const char* path)
{
    const char* name = std::strrchr(path, '/');
    return std::strncmp(name ? name + 1 : path, "stall", 5) == 0;
}

int getattrOp(const char* path, struct stat* st, fuse_file_info*)
{
    if (::lstat(sourcePath(path).c_str(), st) < 0)
        return -errno;
    st->st_mode &= ~mode_t(0222); // read-only
    return 0;
}

int readdirOp(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
              fuse_readdir_flags)
{
    DIR* dir = ::opendir(sourcePath(path).c_str());
    if (!dir)
        return -errno;
    while (dirent* entry = ::readdir(dir))
        fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    ::closedir(dir);
    return 0;
}

int openOp(const char* path, fuse_file_info* info)
{
    if ((info->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int fd = ::open(sourcePath(path).c_str(), O_RDONLY);
    if (fd < 0)
        return -errno;
    info->fh = uint64_t(fd);
    return 0;
}

int readOp(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* info)
{
    int64_t unset = 0;
    if (stalls(path))
        g_stallFromNs.compare_exchange_strong(
            unset, nowNs() + std::chrono::nanoseconds(g_stallAfter).count());
    if (stalls(path) && nowNs() >= g_stallFromNs.load()) {
        std::fprintf(stderr, "held %s at %lld\n", path, (long long)offset);
        std::this_thread::sleep_for(std::chrono::seconds(HoldSeconds));
    }
    const ssize_t n = ::pread(int(info->fh), buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

int releaseOp(const char*, fuse_file_info* info)
{
    ::close(int(info->fh));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: kv_stallfs SOURCE MOUNTPOINT STALL_AFTER_MS\n");
        return 2;
    }
    g_source = argv[1];
    g_stallAfter = std::chrono::milliseconds(std::atoll(argv[3]));
    fuse_operations ops{};
    ops.getattr = getattrOp;
    ops.readdir = readdirOp;
    ops.open = openOp;
    ops.read = readOp;
    ops.release = releaseOp;
    // Foreground, and each request on a thread of its own: a held read holds no other.
    char* args[] = {argv[0],
                    argv[2],
                    const_cast<char*>("-f"),
                    const_cast<char*>("-o"),
                    const_cast<char*>("ro,default_permissions"),
                    nullptr};
    return fuse_main(5, args, &ops, nullptr);
}
