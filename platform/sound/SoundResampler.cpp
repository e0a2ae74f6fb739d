/*
 * Changes a stereo float stream from one sample rate to another with a windowed-sinc filter.
 * Prepare() fills a table of Phases + 1 rows of Taps weights, each row for one fraction of a
 * frame, and sizes the history for `maxFrames` output frames. Reset() starts the history with
 * silence. Interpolate() reads input frames from the history at a position that moves by `m_step`
 * per output frame. It blends the two table rows nearest to the fraction, then drops the history
 * frames that no later output reaches back to.
 */
#include "SoundResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr int Taps = 2 * TSoundResampler::HalfTaps;

// The modified Bessel function I0, as the power series sum of ((x/2)^k / k!)^2 over 40 terms, for
// the Kaiser window.
double BesselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

} // namespace

void TSoundResampler::Prepare(uint32_t inRate, uint32_t outRate, uint32_t maxFrames)
{
    // The input frames per output frame: 22050 Hz to 44100 Hz gives 0.5.
    m_step = double(inRate) / double(outRate);
    // Below the lower of the two Nyquist limits, with room for the transition band.
    const double cutoff = 0.92 * std::min(1.0, double(outRate) / double(inRate));
    const double beta = 8.0;
    const double i0Beta = BesselI0(beta);
    m_table.assign(size_t(Phases + 1) * Taps, 0.0f);
    for (int p = 0; p <= Phases; ++p) {
        const double frac = double(p) / Phases;
        double sum = 0;
        double row[Taps];
        for (int j = 0; j < Taps; ++j) {
            // Taps reach from HalfTaps - 1 frames before the read frame to HalfTaps frames after
            // it.
            const double d = double(j - (HalfTaps - 1)) - frac; // distance to the point
            const double x = M_PI * cutoff * d;
            const double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(x) / x;
            const double w = d / HalfTaps;
            const double window =
                std::abs(w) >= 1 ? 0 : BesselI0(beta * std::sqrt(1 - w * w)) / i0Beta;
            row[j] = sinc * window;
            sum += row[j];
        }
        // Each row is scaled to sum to 1, so a constant input passes at unit gain.
        for (int j = 0; j < Taps; ++j)
            m_table[size_t(p) * Taps + j] = float(row[j] / sum);
    }
    // Room for the input that `maxFrames` outputs can consume, plus a filter's span and a small
    // margin.
    const uint32_t maxInput = uint32_t(std::ceil(double(maxFrames) * m_step)) + Taps + 4;
    m_history.assign(size_t(maxInput + Taps) * 2, 0.0f);
    Reset();
}

void TSoundResampler::Reset()
{
    // HalfTaps - 1 frames of silence stand for the audio before the first input frame.
    m_count = HalfTaps - 1;
    // The first output is centred on the first frame after the silence.
    m_pos = HalfTaps - 1;
    std::fill(m_history.begin(), m_history.begin() + m_count * 2, 0.0f);
}

void TSoundResampler::Interpolate(float* out, uint32_t frames)
{
    double pos = m_pos;
    for (uint32_t n = 0; n < frames; ++n, pos += m_step) {
        const uint32_t index = uint32_t(pos);
        const double phase = (pos - index) * Phases;
        const int p0 = int(phase);
        const float alpha = float(phase - p0);
        // Row p0 + 1 always exists, because the table holds Phases + 1 rows.
        const float* c0 = &m_table[size_t(p0) * Taps];
        const float* c1 = c0 + Taps;
        const float* x = &m_history[size_t(index - (HalfTaps - 1)) * 2];
        float left = 0, right = 0;
        for (int j = 0; j < Taps; ++j) {
            const float c = c0[j] + alpha * (c1[j] - c0[j]);
            left += c * x[2 * j];
            right += c * x[2 * j + 1];
        }
        out[2 * n] = left;
        out[2 * n + 1] = right;
    }
    m_pos = pos;
    // Keep only the frames that the next output still reaches back to.
    const uint32_t drop = uint32_t(m_pos) - (HalfTaps - 1);
    if (drop > 0) {
        std::memmove(m_history.data(), m_history.data() + size_t(drop) * 2,
                     size_t(m_count - drop) * 2 * sizeof(float));
        m_count -= drop;
        m_pos -= drop;
    }
}
