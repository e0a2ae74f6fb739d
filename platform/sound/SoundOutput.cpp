#include "SoundOutput.h"

#include <chrono>

TSoundOutput::~TSoundOutput() = default;

uint32_t TSoundOutput::TickCount() const
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
