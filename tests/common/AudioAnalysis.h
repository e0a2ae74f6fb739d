#pragma once
// Measurements on recorded 16-bit stereo sound: the two channels apart, a tone's
// frequency by its rising zero crossings, and its level. And a test name from a file name.
#include <QByteArray>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvtest
{

struct TStereo {
    std::vector<int16_t> Left;
    std::vector<int16_t> Right;
};

inline TStereo SplitStereo(const QByteArray& data, int firstFrame = 0, int frames = -1)
{
    TStereo stereo;
    const int total = int(data.size() / 4);
    const int end = frames < 0 ? total : std::min(total, firstFrame + frames);
    for (int i = firstFrame; i < end; ++i) {
        int16_t frame[2];
        std::memcpy(frame, data.constData() + size_t(i) * 4, 4);
        stereo.Left.push_back(frame[0]);
        stereo.Right.push_back(frame[1]);
    }
    return stereo;
}

// Rising crossings of the zero line per second, with a small dead band against noise.
inline double ToneFrequency(const std::vector<int16_t>& samples, int rate = 44100)
{
    const int band = 300;
    int crossings = 0;
    bool below = false;
    for (int16_t s : samples) {
        if (s < -band)
            below = true;
        else if (s > band && below) {
            ++crossings;
            below = false;
        }
    }
    return samples.empty() ? 0 : crossings * double(rate) / double(samples.size());
}

inline double Rms(const std::vector<int16_t>& samples)
{
    double sum = 0;
    for (int16_t s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

inline int Peak(const std::vector<int16_t>& samples)
{
    int peak = 0;
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// A fixture's file name as a test name: letters and digits only.
inline std::string TestName(const char* file)
{
    std::string name;
    for (const char* c = file; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

} // namespace kvtest
