#include "SoundOutput.h"

#include <chrono>

TWaveFormat TWaveFormat::Pcm(uint32_t rate, uint16_t channels, uint16_t bits)
{
    TWaveFormat format;
    format.Channels = channels;
    format.SamplesPerSec = rate;
    format.BitsPerSample = bits;
    format.BlockAlign = uint16_t(channels * bits / 8);
    format.AvgBytesPerSec = rate * format.BlockAlign;
    return format;
}

TSoundOutput::~TSoundOutput() = default;

uint32_t TSoundOutput::TickCount() const
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
