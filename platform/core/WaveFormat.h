#pragma once
// A PCM format: the fields and order of a wave format record. The file reader delivers
// audio in one, the sound output plays buffers in one.
#include <cstdint>

struct TWaveFormat {
    uint16_t FormatTag = 1; // PCM
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    uint16_t Size = 0;

    static TWaveFormat Pcm(uint32_t rate, uint16_t channels, uint16_t bits);
    bool operator==(const TWaveFormat&) const = default;
};
