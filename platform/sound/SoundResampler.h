#pragma once
// Converts a stereo float stream from a buffer's sample rate to the card's rate with a
// windowed-sinc interpolator. It pulls exactly the input it needs for each block of
// output, so that a buffer's play cursor moves by the input actually consumed.
//
// A note on threads: Prepare() runs on the main thread before the buffer is handed to
// the sound thread; Reset() and Render() then run only on the sound thread. Render()
// allocates nothing and takes no lock.
#include <cstddef>
#include <cstdint>
#include <vector>

class TSoundResampler
{
public:
    static constexpr int HalfTaps = 16; // taps on each side of the interpolated point
    static constexpr int Phases = 256;

    // Builds the filter for the ratio and sizes the history for output blocks of up to
    // maxFrames frames.
    void Prepare(uint32_t inRate, uint32_t outRate, uint32_t maxFrames);
    // Forgets the history: the next output starts at the next input frame.
    void Reset();

    // Writes `frames` (≤ maxFrames) interleaved stereo frames to out. pull(float* dst,
    // uint32_t n) must write the next n interleaved stereo input frames.
    template <class Pull> void Render(float* out, uint32_t frames, Pull&& pull)
    {
        const double last = m_pos + double(frames - 1) * m_step;
        const uint32_t needed = uint32_t(last) + HalfTaps + 1;
        if (needed > m_count) {
            pull(&m_history[size_t(m_count) * 2], needed - m_count);
            m_count = needed;
        }
        Interpolate(out, frames);
    }

private:
    void Interpolate(float* out, uint32_t frames);

    double m_step = 1.0;
    double m_pos = 0;             // fractional index into m_history of the next output frame
    uint32_t m_count = 0;         // frames held in m_history
    std::vector<float> m_table;   // (Phases + 1) rows of 2 * HalfTaps coefficients
    std::vector<float> m_history; // interleaved stereo input frames
};
