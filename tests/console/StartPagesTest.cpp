/*
 * Checks StartPagesKept against a table of paths. Kept: the running program (even with a "
 * (deleted)" suffix), the program's core library, and the sound, decoding, Qt core, GLib and C
 * libraries. Not kept: the widget library, an unrelated codec, a font file and another library in
 * the program folder.
 */
#include "StartPages.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// What the sound, decoding and clock threads run stays resident; the rest of what the
// start touched may go.
TEST(StartPages, TheSoundDecodingAndClockCodeStaysResident)
{
    const struct {
        QString path;
        bool kept;
    } cases[] = {
        {QCoreApplication::applicationFilePath(), true},
        {"/usr/lib/kelmarvoxen/kelmarvoxen (deleted)", true},
        {"/opt/kv/libkvcore.so", true},
        {"/usr/lib/x86_64-linux-gnu/libpulse.so.0.24.2", true},
        {"/usr/lib/x86_64-linux-gnu/pulseaudio/libpulsecommon-16.1.so", true},
        {"/usr/lib/x86_64-linux-gnu/libavcodec.so.59.37.100", true},
        {"/usr/lib/x86_64-linux-gnu/libswresample.so.4.7.100", true},
        {"/usr/lib/x86_64-linux-gnu/libQt6Core.so.6.4.2", true},
        {"/usr/lib/x86_64-linux-gnu/libglib-2.0.so.0.7400.6", true},
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", true},
        {"/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6.4.2", false},
        {"/usr/lib/x86_64-linux-gnu/libx265.so.199", false},
        {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", false},
        {"/opt/kv/libQuillon.so", false},
    };
    // Each mismatch names its path and the loop goes on, so one wrong case does not hide the
    // others.
    for (const auto& c : cases)
        EXPECT_EQ(StartPagesKept(c.path), c.kept) << c.path.toStdString();
}
