#include "StartPages.h"

#include "ConsoleLog.h"
#include "ResidentPages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

bool StartPagesKept(const QString& path)
{
    static const char* const kept[] = {
        "kelmarvoxen", // the program, also once an upgrade replaced its file
        "libkv",      // the program's own libraries
        "libpulse",   // the sound threads (libpulse, libpulsecommon)
        "libav",      // decoding (libavcodec, libavformat, libavutil)
        "libsw",      // FFmpeg's conversions (libswresample)
        "libQt6Core", // timers, the clock, threads
        "libglib-2.0", // the main loop's wake-ups
        "libc.so",   "libm.so", "libstdc++", "libgcc_s", "ld-linux",
    };
    if (path == QCoreApplication::applicationFilePath())
        return true;
    const QString name = QFileInfo(path).fileName();
    for (const char* prefix : kept)
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

void ReleaseStartPagesLater(QObject* context)
{
    QTimer::singleShot(StartPagesDelayMs, context, [] {
        const qint64 before = ResidentKb();
        const int mappings = ReleaseFilePages([](const QString& path) { return !StartPagesKept(path); });
        if (mappings < 0) {
            qCInfo(kvConsole) << "the pages touched at start stay resident: the kernel does"
                                 " not page out on advice";
            return;
        }
        qCInfo(kvConsole).noquote()
            << QStringLiteral("pages touched at start handed back (%1 mappings): resident %2 MB, "
                              "%3 MB before")
                   .arg(mappings)
                   .arg(ResidentKb() / 1024.0, 0, 'f', 1)
                   .arg(before / 1024.0, 0, 'f', 1);
    });
}
