// watch_bench: what a watched folder of 10,000 files costs the folder watcher while
// nothing changes, measured in its own process (the watch runs on the main thread):
//  1. the folder on the local disk, whose changes the kernel tells;
//  2. the same folder through a FUSE view (kv_stallfs), as a share changed from another
//     machine, which is listed at every look;
// and for each, how long a file copied in then takes to be reported. Prints CPU
// milliseconds per second of watching.
#include "FolderWatch.h"
#include "StallingMount.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace
{
constexpr int Files = 10000;
constexpr int IdleSeconds = 30;

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

void Spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool Touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("RIFF") == 4;
}

// Watches `folder` (whose files are those of `source`) idle, then copies a file into
// `source` and waits for its report.
void Measure(const char* what, const QString& folder, const QString& source)
{
    TFolderWatch watch(0, folder, {"*.wav"});
    int added = 0;
    QObject::connect(&watch, &TFolderWatch::fileAdded, [&] { ++added; });
    QElapsedTimer started;
    started.start();
    watch.start();
    const double startMs = double(started.elapsed());
    Spin(6000); // past the start's listing and the quiet time after it
    const double before = ThreadCpuMs();
    QElapsedTimer idle;
    idle.start();
    Spin(IdleSeconds * 1000);
    const double cpuPerSecond = (ThreadCpuMs() - before) * 1000.0 / double(idle.elapsed());
    QElapsedTimer reported;
    reported.start();
    Touch(source + "/new.wav");
    while (added == 0 && reported.elapsed() < 120000)
        Spin(10);
    std::printf("%s: start %.0f ms; idle %.2f ms of CPU a second; a new file reported after "
                "%.1f s\n",
                what, startMs, cpuPerSecond, double(reported.elapsed()) / 1000.0);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir source;
    for (int i = 0; i < Files; ++i)
        if (!Touch(source.filePath(QString("song-%1.wav").arg(i, 5, 10, QChar('0'))))) {
            std::fprintf(stderr, "cannot write the files\n");
            return 1;
        }
    std::printf("A watched folder of %d files, %d s idle:\n", Files, IdleSeconds);
    Measure("1. local disk", source.path(), source.path());

    kvtest::StallingMount mount(source.path(), 3600000);
    if (!mount.mounted("song-00000.wav")) {
        std::printf("2. FUSE view: not measured (no FUSE mount here: %s)\n",
                    qPrintable(mount.told()));
    } else {
        QFile::remove(source.filePath("new.wav"));
        Measure("2. FUSE view", mount.folder(), source.path());
    }
    return 0;
}
