/*
 * Makes sound files for tests. writeWave builds a 44-byte PCM RIFF/WAVE header and the interleaved
 * samples in memory, then saves them through QSaveFile; writeTone feeds it a sine. encodeTone has
 * ffmpeg's lavfi sine source make a tone in any format given by the output options.
 */
#include "SoundFiles.h"

#include "ChildProcess.h"

#include <QFile>

#include <QByteArray>
#include <QSaveFile>
#include <cstdio>
#include <QtEndian>
#include <cmath>

namespace kvtest
{

bool writeNotAudio(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("not audio at all") > 0;
}

bool writeWave(const QString& path, const WaveFormat& format, int milliseconds,
               const SampleAt& sample)
{
    // The frame count is truncated: 1000 ms at 44100 Hz gives 44100 frames, and 10 ms at 22050 Hz
    // gives 220 (220.5 cut down).
    const quint32 frames = quint32(qint64(milliseconds) * format.rate / 1000);
    // Bytes per frame (the block align): 2 channels of 16 bits give 4.
    const quint16 align = quint16(format.channels * format.bits / 8);
    QByteArray wav;
    wav.reserve(qsizetype(44 + qint64(frames) * align));
    auto put32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto put16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    // The RIFF size counts everything after this field: the 36 header bytes that remain plus the
    // sample data.
    put32(36 + frames * align);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(format.channels);
    put32(format.rate);
    put32(format.rate * align);
    put16(align);
    put16(format.bits);
    wav.append("data");
    put32(frames * align);
    for (quint32 f = 0; f < frames; ++f) {
        for (int c = 0; c < format.channels; ++c) {
            const int v = sample(f, c);
            // 8-bit WAV samples are unsigned, so the signed value is offset by 128 (-128 becomes
            // 0, 0 becomes 128); 16-bit samples stay signed, little-endian.
            if (format.bits == 8)
                wav.append(char(v + 128));
            else
                put16(quint16(qint16(v)));
        }
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves the path without a
    // partial file.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size() && file.commit();
}

bool writeTone(const QString& path, const WaveFormat& format, double frequency, int peak,
               int milliseconds)
{
    return writeWave(path, format, milliseconds, [&](quint32 frame, int) {
        // The same value on every channel; 440 Hz at 44100 Hz repeats about every 100.2 frames.
        return int(std::lround(peak * std::sin(2 * M_PI * frequency * frame / format.rate)));
    });
}

bool encodeTone(const QString& path, double frequency, int rate, int channels, int milliseconds,
                const QStringList& outputOptions)
{
    QStringList arguments{"-y", "-v", "error", "-f", "lavfi", "-i",
                          QString("sine=frequency=%1:sample_rate=%2:duration=%3")
                              .arg(frequency)
                              .arg(rate)
                              .arg(milliseconds / 1000.0),
                          "-ac", QString::number(channels)};
    // Options placed after the input apply to the output file, whose path comes last.
    arguments << outputOptions << path;
    // ffmpeg says why on standard error.
    const bool done = runProgram("ffmpeg", arguments) == 0;
    if (!done)
        std::fprintf(stderr, "ffmpeg could not make %s\n", qPrintable(path));
    return done;
}

} // namespace kvtest
