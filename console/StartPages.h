#pragma once
// The console's start leaves resident many library and font pages it never needs again
// (see ResidentPages.h): once the console has settled, they go back to the kernel. The
// code that the sound, decoding and clock threads run stays: the program itself, its
// own libraries, PulseAudio's and FFmpeg's libraries, Qt Core and the glib main loop,
// and the C and C++ run-time libraries, so that no sound and no tick ever waits for a
// page to be read back from the disk. Logged with the resident memory before and after.
#include <QObject>

// How long after the main window shows the pages go back.
inline constexpr int StartPagesDelayMs = 30000;

// Hands the pages back once, StartPagesDelayMs from now, while `context` lives.
void ReleaseStartPagesLater(QObject* context);

// Whether the pages of a mapping of the file `path` stay resident.
bool StartPagesKept(const QString& path);
