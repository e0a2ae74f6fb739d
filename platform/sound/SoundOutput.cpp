/*
 * Gives the default output clock, the steady clock in microseconds, which back ends may override.
 */
#include "SoundOutput.h"

#include <chrono>

TSoundOutput::~TSoundOutput() = default;

int64_t SteadyClockUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t TSoundOutput::ClockUs() const
{
    return SteadyClockUs();
}
