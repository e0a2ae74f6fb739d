#pragma once
// Sound files the tests make for themselves: PCM WAV files of any rate, channel count and
// 8 or 16 bits, holding a sine tone or samples the test gives; and a tone in any format
// FFmpeg's command line can write.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace kvtest
{

struct WaveFormat {
    quint32 rate = 44100;
    quint16 channels = 1;
    quint16 bits = 16; // 8 or 16
};

// The sample of each channel of each frame, as a signed value (-128..127 at 8 bits).
using SampleAt = std::function<int(quint32 frame, int channel)>;

// Writes a WAV file of `milliseconds` of sound, whole or not at all; false when it could
// not be written.
bool writeWave(const QString& path, const WaveFormat& format, int milliseconds,
               const SampleAt& sample);

// A sine tone with the given peak, the same on every channel.
bool writeTone(const QString& path, const WaveFormat& format, double frequency, int peak,
               int milliseconds);

// A sine tone of `frequency` Hz at `rate` Hz (an eighth of full scale), on `channels` channels, encoded
// by the ffmpeg program with the output options given (codec, sample format, …); the
// container follows the file name. False, with ffmpeg's complaint on the standard error
// stream, when it could not be made.
bool encodeTone(const QString& path, double frequency, int rate, int channels, int milliseconds,
                const QStringList& outputOptions = {});

// A file with an audio file's name that holds no audio at all.
bool writeNotAudio(const QString& path);

} // namespace kvtest
