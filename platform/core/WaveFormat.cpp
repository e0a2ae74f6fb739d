/*
 * Fills the derived fields: 44100 Hz, 2 channels, 16 bits give BlockAlign 4 and AvgBytesPerSec
 * 176400.
 */
#include "WaveFormat.h"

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
