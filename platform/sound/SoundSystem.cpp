/*
 * Keeps the process's one output in a function-local static; SoundOutput() creates a PulseAudio
 * output whenever none is held.
 */
#include "SoundSystem.h"

#include "PulseSoundOutput.h"

namespace
{
std::shared_ptr<TSoundOutput>& Current()
{
    static std::shared_ptr<TSoundOutput> output;
    return output;
}
} // namespace

std::shared_ptr<TSoundOutput> SoundOutput()
{
    std::shared_ptr<TSoundOutput>& output = Current();
    if (!output)
        output = TPulseSoundOutput::Create();
    return output;
}

void SetSoundOutput(std::shared_ptr<TSoundOutput> output)
{
    Current() = std::move(output);
}
